// Writing the synthetic images with libtiff, in the file layouts a
// detector's software may produce: either byte order, several compressions,
// strips or tiles. The program must read all of them.
#pragma once

#include <string>
#include <string_view>

#include "core/grid.h"
#include "core/status.h"

namespace densora::synth {

enum class TiffCompression { kNone, kLzw, kDeflate, kPackBits };

struct TiffLayout {
  bool BigEndian = false;
  TiffCompression Compression = TiffCompression::kNone;
  int TileWidth = 0;  // 0: strips; otherwise multiples of 16
  int TileHeight = 0;
  bool Predictor = false;  // horizontal differencing (LZW and Deflate only)
};

// "none", "lzw", "deflate", "packbits"; false for anything else.
bool ParseCompression(std::string_view name, TiffCompression* out);
std::string_view CompressionName(TiffCompression c);

// Writes `grid` as a 16-bit BlackIsZero single-sample TIFF file.
Status WriteSynthTiff(const Uint16Grid& grid, const std::string& path, const TiffLayout& layout);

}  // namespace densora::synth
