// The bar chart of a merged histogram: one bin per column, bars rising from
// the bottom edge in the bar colour on a white background, fully opaque.
#pragma once

#include <cstdint>

#include "core/histogram.h"
#include "core/rgba_picture.h"

namespace densora {

// The largest picture DrawHistogram makes, in bytes.
inline constexpr int64_t kMaxChartBytes = int64_t{1} << 30;

// Draws widthPx x heightPx pixels. Column j shows bin trunc(j * (nbins /
// widthPx)); its top trunc((max - count) / (max / heightPx)) rows are white,
// where max is the largest count outside the last bin (no white row when max
// is 0). Returns an empty picture when either size is not positive or the
// picture would exceed kMaxChartBytes.
RgbaPicture DrawHistogram(const Histogram& merged, int64_t nbins, int64_t widthPx, int64_t heightPx,
                          uint8_t r, uint8_t g, uint8_t b);

}  // namespace densora
