/*
 * Converts between decoded 16-bit grey images and the value grid. Gray16ToUint16 refuses other
 * kinds and any buffer too short for its bounds, then rebuilds each sample from its two bytes
 * while tracking the largest value. Uint16ToGray16 writes a grid back as a packed buffer with no
 * row padding.
 */
#include "core/gray16_convert.h"

#include <algorithm>
#include <cstddef>

namespace densora {

GridWithMax Gray16ToUint16(const DecodedImage& img) {
  GridWithMax out;
  if (img.Kind != PixelKind::Gray16) {
    out.Err = Status::Error("Image not Gray16 format");
    return out;
  }
  const Gray16Image& g = img.Gray;
  const int64_t w = g.Width();
  const int64_t h = g.Height();
  if (w < 0 || h < 0) {
    out.Err = Status::Error("Gray16 image has negative bounds");
    return out;
  }
  // A malformed image must not make us read past its buffer.
  if (h > 0 && w > 0 &&
      (g.Stride < 2 * w || static_cast<uint64_t>((h - 1) * g.Stride + 2 * w) > g.Pix.size())) {
    out.Err = Status::Error("Gray16 image buffer smaller than its bounds");
    return out;
  }
  // All checks pass before the grid is sized, so an error result keeps an empty grid.
  out.Grid = Uint16Grid(h, w);
  uint16_t max_val = 0;
  for (int64_t i = 0; i < h; ++i) {
    const uint8_t* src = g.Pix.data() + i * g.Stride;
    uint16_t* dst = out.Grid[i];
    for (int64_t j = 0; j < w; ++j) {
      // High byte first: bytes 0x12 then 0x34 give 0x1234.
      const uint16_t v = static_cast<uint16_t>(src[2 * j] << 8 | src[2 * j + 1]);
      dst[j] = v;
      max_val = std::max(max_val, v);
    }
  }
  out.MaxVal = max_val;
  return out;
}

Gray16Image Uint16ToGray16(const Uint16Grid& grid) {
  Gray16Image img;
  const int64_t h = grid.rows();
  // cols() is read only when rows exist, so a grid without rows gives width 0.
  const int64_t w = h == 0 ? 0 : grid.cols();
  img.MaxX = w;
  img.MaxY = h;
  img.Stride = 2 * w;
  img.Pix.resize(static_cast<size_t>(2 * w * h));
  uint8_t* dst = img.Pix.data();
  for (int64_t i = 0; i < h; ++i) {
    const uint16_t* src = grid[i];
    for (int64_t j = 0; j < w; ++j) {
      *dst++ = static_cast<uint8_t>(src[j] >> 8);
      *dst++ = static_cast<uint8_t>(src[j] & 0xff);
    }
  }
  return img;
}

}  // namespace densora
