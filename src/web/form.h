// Form fields of a request: the query string always, and for POST, PUT and
// PATCH with a form-encoded body the body too, whose values come first.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "web/http_types.h"

namespace densora {

inline constexpr size_t kMaxFormBody = 10 << 20;  // 10 MiB

class FormValues {
 public:
  // The first value of a field, or nullptr when the field is absent.
  const std::string* First(const std::string& name) const;
  void Add(std::string name, std::string value) { fields_[name].push_back(std::move(value)); }

 private:
  std::map<std::string, std::vector<std::string>> fields_;
};

// Decodes "a=1&b=x+y" pieces into `form`; a malformed percent escape is an
// error.
Status ParseUrlEncoded(std::string_view text, FormValues* form);

StatusOr<FormValues> ParseForm(const HttpRequest& req);

// Percent-decoding of a URL path ("+" stays "+"); false on a bad escape.
bool UnescapePath(std::string_view in, std::string* out);

}  // namespace densora
