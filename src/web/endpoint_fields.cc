/*
 * Turns a parse failure or a missing field into one log line plus an empty result.
 */
#include "web/endpoint_fields.h"

#include "io/logger.h"

namespace densora {

std::optional<FormValues> FormOrLog(const HttpRequest& req) {
  StatusOr<FormValues> form = ParseForm(req);
  if (!form.ok()) {
    Log(form.status().message());
    return std::nullopt;
  }
  return std::move(*form);
}

const std::string* FieldOrLog(const FormValues& form, const std::string& name) {
  const std::string* value = form.First(name);
  // A field whose value list is empty is reported the same way.
  if (value == nullptr) Log(name + " not present");
  return value;
}

}  // namespace densora
