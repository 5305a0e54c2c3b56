// Base64 text of a byte sequence: the standard alphabet with "=" padding,
// as one line without line breaks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace densora {

std::string Base64Encode(std::span<const uint8_t> bytes);

}  // namespace densora
