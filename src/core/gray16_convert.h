// Conversions between a decoded 16-bit grey image (big-endian sample bytes)
// and the grid of values the processing works on.
#pragma once

#include <cstdint>

#include "core/grid.h"
#include "core/image.h"
#include "core/status.h"

namespace densora {

struct GridWithMax {
  Uint16Grid Grid;
  uint16_t MaxVal = 0;  // largest value of Grid, 0 for an empty grid
  Status Err;
};

// The samples of a Gray16 image as a grid, with the largest one. Any other
// kind gives an empty grid and "Image not Gray16 format".
GridWithMax Gray16ToUint16(const DecodedImage& img);

// A new image with minimum corner (0, 0), stride 2 * width and the values
// stored high byte first. A grid without rows gives a 0 x 0 image.
Gray16Image Uint16ToGray16(const Uint16Grid& grid);

}  // namespace densora
