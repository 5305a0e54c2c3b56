/*
 * Pins the edge cases of TruncToInt64, TruncToInt32 and ToUint16. Each truncates toward zero, and
 * NaN, the infinities and anything outside the target range give that type's minimum. ToUint16
 * truncates to int32 first and keeps the low 16 bits, so inputs out of the int32 range land on
 * -2^31, whose low 16 bits are zero.
 */
#include "core/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace densora {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
// 2^63 as a double, one past the int64 maximum.
constexpr double k2p63 = 9223372036854775808.0;
constexpr double k2p31 = 2147483648.0;

// -2^63 is exactly representable and maps to itself, which equals the minimum. The next double
// below it is out of range and maps there too.
TEST(TruncToInt64Test, TruncatesTowardZeroAndMapsTheRestToMinimum) {
  struct Case {
    double in;
    int64_t want;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.9, 1},
      {-1.9, -1},
      {-0.5, 0},
      {kNaN, kMin64},
      {kInf, kMin64},
      {-kInf, kMin64},
      {k2p63, kMin64},                                    // just out of range
      {std::nextafter(k2p63, 0.0), 9223372036854774784},  // largest in range
      {-k2p63, kMin64},                                   // in range: itself
      {std::nextafter(-k2p63, -kInf), kMin64},
      {1e300, kMin64},
  };
  for (const Case& c : cases) EXPECT_EQ(TruncToInt64(c.in), c.want) << c.in;
}

// Example: 78642.6 truncates to 78642, and 78642 - 65536 = 13106. Likewise -1.5 truncates to -1,
// whose low 16 bits are 65535.
TEST(ToUint16Test, TruncatesTo32BitsThenKeepsTheLow16) {
  struct Case {
    double in;
    uint16_t want;
  } cases[] = {
      {0.0, 0},
      {65535.9, 65535},
      {65536.0, 0},      // wraps
      {65537.9, 1},      // wraps after truncation
      {78642.6, 13106},  // 0.6 * (2^17 - 1)
      {-1.0, 65535},     // low bits of -1
      {-1.5, 65535},     // truncated to -1 first
      {-0.7, 0},
      {kNaN, 0},  // -2^31 has zero low bits
      {kInf, 0},
      {-kInf, 0},
      {k2p31, 0},                           // at 2^31: -2^31
      {-k2p31, 0},                          // at 2^31 in size: -2^31
      {k2p31 - 1, 65535},                   // 0x7FFFFFFF
      {-k2p31 + 1, 1},                      // 0x80000001
      {std::nextafter(k2p31, 0.0), 65535},  // 2147483647.99...: 0x7FFFFFFF
      {k2p63, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ToUint16(c.in), c.want) << c.in;
}

// -2147483647.5 truncates toward zero to -2147483647, which is inside the range, so it is not
// mapped to the minimum.
TEST(ToUint16Test, Int32StepGivesMinimumOutsideItsRange) {
  EXPECT_EQ(TruncToInt32(k2p31), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(TruncToInt32(kNaN), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(TruncToInt32(-2147483647.5), -2147483647);
}

}  // namespace
}  // namespace densora
