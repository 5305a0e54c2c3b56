// Decoded images as the TIFF reader yields them and the writer takes them.
#pragma once

#include <cstdint>
#include <vector>

namespace densora {

// What kind of picture a file decoded to. Only Gray16 carries pixels; the
// other kinds are told apart so that callers can say what they got.
enum class PixelKind { Gray16, Gray8, Gray1, Palette, Rgb8, Rgba8, Rgb16, Rgba16, Other };

// One 16-bit grey channel: samples two bytes each, most significant byte
// first, row after row; sample (i, j) starts at i * Stride + 2 * j.
struct Gray16Image {
  int64_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;  // bounds; min corner (0, 0)
  int64_t Stride = 0;                              // bytes per row
  std::vector<uint8_t> Pix;

  int64_t Width() const { return MaxX - MinX; }
  int64_t Height() const { return MaxY - MinY; }
};

struct DecodedImage {
  PixelKind Kind = PixelKind::Other;
  int64_t Width = 0;
  int64_t Height = 0;
  Gray16Image Gray;  // filled only when Kind is Gray16
};

}  // namespace densora
