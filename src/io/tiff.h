// TIFF file access: reading instrument images, writing processed ones, and
// the output subfolder. Paths are root and name joined by JoinPath.
#pragma once

#include <cstdint>
#include <string>

#include "core/grid.h"
#include "core/image.h"
#include "core/status.h"

namespace densora {

// Reads the first image of a TIFF file (either byte order; no compression,
// LZW, Deflate or PackBits; strips or tiles; horizontal predictor). A 16-bit
// grey file yields Kind Gray16 with its samples (WhiteIsZero, or no
// PhotometricInterpretation at all, read as 65535 - v); 1/8-bit grey,
// palette and 8/16-bit RGB(A) files yield their kind without pixels.
StatusOr<DecodedImage> OpenTiff(const std::string& root, const std::string& filename);

// Writes img as an uncompressed little-endian 16-bit grey TIFF of N + 174
// bytes (N = 2 * width * height). The file is written under a temporary name
// in the same directory and renamed over the final name, so a failed write
// never leaves a truncated file; an existing file keeps its permission bits.
// Images wider or higher than 65535, or whose file would reach 4 GiB, are
// refused before anything is written.
Status SaveTiff(const Gray16Image& img, const std::string& root, const std::string& filename);

// Creates the directory root/foldername (mode 0777 before the umask) only
// when nothing exists at that path; any other outcome of the query is no
// error. The parent is not created.
Status CreateSubfolder(const std::string& root, const std::string& foldername);

// The batch's fast path: what Gray16ToUint16(OpenTiff(root, filename))
// gives, without the intermediate image. Same acceptance rules and errors
// as OpenTiff; Grid and MaxVal are filled only when Kind is Gray16.
struct RawGrid {
  PixelKind Kind = PixelKind::Other;
  Uint16Grid Grid;
  uint16_t MaxVal = 0;
};
StatusOr<RawGrid> ReadTiffGrid(const std::string& root, const std::string& filename);

// The same, into `out`, whose grid buffer is reused when it is large
// enough: a batch reads all its images into one buffer. On an error `out`
// holds no image.
Status ReadTiffGridInto(const std::string& root, const std::string& filename, RawGrid* out);

// Byte for byte the file SaveTiff(Uint16ToGray16(grid), root, filename)
// writes, straight from the grid.
Status SaveTiffGrid(const Uint16Grid& grid, const std::string& root, const std::string& filename);

}  // namespace densora
