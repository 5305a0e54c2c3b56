// Two's-complement wrapping arithmetic on signed 64-bit integers. Region
// bounds are sums of values truncated from doubles, which may be -2^63;
// signed overflow would be undefined, so these wrap instead.
#pragma once

#include <cstdint>

namespace densora {

inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

inline int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

inline int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

}  // namespace densora
