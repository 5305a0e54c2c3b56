// The selection list the browser sends in the field "Selected": in practice
// a JSON array of names, but read by a simpler rule: every "[", "]" and
// double quote is removed and the rest is split at every ",".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace densora {

// n commas give n + 1 names, empty ones included, nothing trimmed; a text
// that leaves a single empty piece gives no names at all.
std::vector<std::string> stringToSlice(std::string_view valString);

}  // namespace densora
