// The number conversions every calculation shares. A C++ cast of an
// out-of-range double is undefined behaviour, so each conversion tests the
// range first and gives the defined result the program relies on.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace densora {

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;

// Truncates toward zero; NaN or a value outside the signed 64-bit range
// gives -2^63.
inline int64_t TruncToInt64(double x) {
  // 2^63 is exactly representable; every double below it in size fits.
  if (!(x > -9223372036854775808.0 - 1.0 && x < 9223372036854775808.0)) {
    // -2^63 itself is in range and converts to itself.
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(x);
}

// Truncates toward zero to a signed 32-bit integer (NaN or |x| >= 2^31
// gives -2^31), then keeps the low 16 bits.
inline int32_t TruncToInt32(double x) {
  if (!(x > -2147483648.0 && x < 2147483648.0)) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(x);
}

inline uint16_t ToUint16(double x) {
  return static_cast<uint16_t>(static_cast<uint32_t>(TruncToInt32(x)) & 0xFFFFu);
}

}  // namespace densora
