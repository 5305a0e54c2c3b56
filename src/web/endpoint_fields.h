// The first steps every endpoint shares: parse the form, look a field up.
// A failure is logged as the endpoint's one line; the caller then answers
// with an empty body.
#pragma once

#include <optional>
#include <string>

#include "web/form.h"
#include "web/http_types.h"

namespace densora {

// The request's form, or nothing after logging the parser's message.
std::optional<FormValues> FormOrLog(const HttpRequest& req);

// The first value of `name`, or nullptr after logging "<name> not present".
const std::string* FieldOrLog(const FormValues& form, const std::string& name);

}  // namespace densora
