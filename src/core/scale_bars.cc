// The scale-bar mask: a black-framed column of alternating black and white
// centimetre blocks (a centimetre measured at the core) along the left edge,
// and a black motion band beside it, centred on the image's height.
#include <algorithm>
#include <cmath>

#include "core/conversions.h"
#include "core/img_processor.h"
#include "core/wrap_int.h"

namespace densora {
namespace {

// The rows first..last and columns firstCol..lastCol (inclusive), cut at
// the grid's edges; an empty region gives first > last.
struct Region {
  int64_t first, last, firstCol, lastCol;
};

Region Clip(Region r, int64_t rows, int64_t cols) {
  return {std::max<int64_t>(r.first, 0), std::min<int64_t>(r.last, rows - 1),
          std::max<int64_t>(r.firstCol, 0), std::min<int64_t>(r.lastCol, cols - 1)};
}

}  // namespace

bool evenCm(int64_t i, int64_t cmPxHeight) {
  const double q = static_cast<double>(i) / static_cast<double>(cmPxHeight);
  return std::fmod(std::floor(q), 2.0) == 0;  // -0 == 0; NaN is not
}

void ImgProcessor::CreateScaleBars() {
  const int64_t b = Cfg.BorderPx;
  const int64_t rows = Cfg.HeightPxDet;
  const int64_t cols = Cfg.WidthPxDet;
  const int64_t cmPxHeight = TruncToInt64(ProjMult / Cfg.CmPerPx);
  const int64_t s = TruncToInt64((Cfg.ScaleWidth * ProjMult) / Cfg.CmPerPx);
  const int64_t m = TruncToInt64((Cfg.Motion * ProjMult) / Cfg.CmPerPx);
  const int64_t r = TruncToInt64((Cfg.RoiWidth * ProjMult) / Cfg.CmPerPx);
  const int64_t m0 = TruncToInt64(static_cast<double>(WrapSub(rows, m)) / 2);

  const int64_t barEnd = WrapAdd(s, WrapMul(2, b));  // first column right of the bar
  const Region frame = Clip({0, rows - 1, 0, WrapSub(barEnd, 1)}, rows, cols);
  const Region blocks =
      Clip({b, WrapSub(WrapSub(rows, 1), b), b, WrapSub(WrapAdd(s, b), 1)}, rows, cols);
  const Region band =
      Clip({m0, WrapSub(WrapAdd(m0, m), 1), barEnd, WrapSub(WrapAdd(barEnd, r), 1)}, rows, cols);

  // Drawn region by region in the order frame, blocks, band: a later region
  // overwrites an earlier one exactly as a per-pixel pass in that order would.
  Uint16Grid mask(rows, cols, 1);
  for (int64_t i = frame.first; i <= frame.last; ++i) {
    for (int64_t j = frame.firstCol; j <= frame.lastCol; ++j) mask[i][j] = 0;
  }
  for (int64_t i = blocks.first; i <= blocks.last; ++i) {
    const uint16_t value = evenCm(i, cmPxHeight) ? 0 : 2;
    for (int64_t j = blocks.firstCol; j <= blocks.lastCol; ++j) mask[i][j] = value;
  }
  for (int64_t i = band.first; i <= band.last; ++i) {
    for (int64_t j = band.firstCol; j <= band.lastCol; ++j) mask[i][j] = 0;
  }
  Iscale = std::move(mask);

  // Per row, one past the last column the mask changes; the per-pixel pass
  // need not read the mask beyond it.
  IscaleEnd.assign(static_cast<size_t>(rows), 0);
  for (int64_t i = 0; i < rows; ++i) {
    const uint16_t* row = Iscale[i];
    int64_t end = 0;
    for (int64_t j = 0; j < cols; ++j) {
      if (row[j] != 1) end = j + 1;
    }
    IscaleEnd[static_cast<size_t>(i)] = end;
  }
}

}  // namespace densora
