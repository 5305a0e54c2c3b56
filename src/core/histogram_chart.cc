#include "core/histogram_chart.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/conversions.h"

namespace densora {

RgbaPicture DrawHistogram(const Histogram& merged, int64_t nbins, int64_t widthPx, int64_t heightPx,
                          uint8_t r, uint8_t g, uint8_t b) {
  if (widthPx <= 0 || heightPx <= 0 || widthPx > kMaxChartBytes / 4 / heightPx) return {};

  const int64_t bins = static_cast<int64_t>(merged.Cts.size());
  auto count = [&](int64_t bin) { return bin >= 0 && bin < bins ? merged.Cts[bin] : 0.0; };

  // The last bin also holds everything above the range; it is left out so
  // that a pile of saturated pixels does not flatten the other bars.
  double max = 0;
  for (int64_t i = 0; i < nbins - 1; ++i) max = std::max(max, count(i));

  const double ratio = static_cast<double>(nbins) / static_cast<double>(widthPx);
  const double q = max / static_cast<double>(heightPx);

  // White rows at the top of each column. With max 0 the quotient is NaN or
  // infinite and converts to the most negative integer: no white row.
  std::vector<int64_t> white(static_cast<size_t>(widthPx));
  for (int64_t j = 0; j < widthPx; ++j) {
    const int64_t bin = TruncToInt64(static_cast<double>(j) * ratio);
    white[j] = TruncToInt64((max - count(bin)) / q);
  }

  RgbaPicture pic;
  pic.Width = widthPx;
  pic.Height = heightPx;
  pic.Pix.resize(static_cast<size_t>(widthPx * heightPx * 4));
  const uint8_t bar[4] = {r, g, b, 255};
  const uint8_t blank[4] = {255, 255, 255, 255};
  uint8_t* p = pic.Pix.data();
  for (int64_t k = 0; k < heightPx; ++k) {
    for (int64_t j = 0; j < widthPx; ++j, p += 4) std::memcpy(p, k < white[j] ? blank : bar, 4);
  }
  return pic;
}

}  // namespace densora
