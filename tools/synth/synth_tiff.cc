/*
 * Writes a Uint16Grid as a single-sample, 16-bit unsigned TIFF through libtiff, using the byte
 * order, compression, predictor and strip or tile layout that a TiffLayout asks for.
 * WriteSynthTiff checks the size and the layout, opens the file and sets the image tags. It then
 * hands the pixels to WriteStrips or WriteTiles and finally writes the directory. The unique_ptr
 * with TiffCloser closes the file on every return, including the error returns. ParseCompression
 * and CompressionName map the enum to and from its command-line names, and CompressionTag maps it
 * to libtiff's tag value.
 */
#include "synth/synth_tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace densora::synth {
namespace {

// Deleter for std::unique_ptr, so TIFFClose runs however WriteSynthTiff returns.
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

uint16_t CompressionTag(TiffCompression c) {
  switch (c) {
    case TiffCompression::kLzw:
      return COMPRESSION_LZW;
    case TiffCompression::kDeflate:
      return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::kPackBits:
      return COMPRESSION_PACKBITS;
    case TiffCompression::kNone:
      break;
  }
  return COMPRESSION_NONE;
}

// libtiff byte-swaps the caller's buffer in place when the file's byte
// order differs from the machine's, so every call gets a fresh copy.
Status WriteStrips(TIFF* tif, const Uint16Grid& grid) {
  // Strips hold about 32768 pixels. With 1000 columns, 32768 / 1000 = 32 rows per strip. A row
  // wider than 32768 pixels still gets one row per strip.
  const int64_t rows_per_strip = std::max<int64_t>(1, 32768 / std::max<int64_t>(1, grid.cols()));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows_per_strip));
  std::vector<uint16_t> buf;
  tstrip_t strip = 0;
  // strip counts up from 0 together with r0, and the last strip takes only the rows that remain:
  // 100 rows at 32 per strip give strips of 32, 32, 32 and 4 rows.
  for (int64_t r0 = 0; r0 < grid.rows(); r0 += rows_per_strip, ++strip) {
    const int64_t n = std::min(rows_per_strip, grid.rows() - r0);
    // Copies n whole rows starting at grid[r0] into the scratch buffer, so libtiff swaps the copy
    // and not the grid.
    buf.assign(grid[r0], grid[r0] + n * grid.cols());
    const tmsize_t bytes = static_cast<tmsize_t>(buf.size() * sizeof(uint16_t));
    // TIFFWriteEncodedStrip returns the number of bytes it took, or -1 on error, so any other
    // count is a failure.
    if (TIFFWriteEncodedStrip(tif, strip, buf.data(), bytes) != bytes) {
      return Status::Error("writing a strip failed");
    }
  }
  return Status::Ok();
}

Status WriteTiles(TIFF* tif, const Uint16Grid& grid, int tw, int th) {
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<uint32_t>(tw));
  TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<uint32_t>(th));
  std::vector<uint16_t> buf;
  // Tiles are visited one band at a time, left to right. A 1000 x 700 image with 256 x 256 tiles
  // gives 4 x 3 = 12 tiles.
  for (int64_t y0 = 0; y0 < grid.rows(); y0 += th) {
    for (int64_t x0 = 0; x0 < grid.cols(); x0 += tw) {
      // Edge tiles are padded with zeros, as the format requires full tiles.
      buf.assign(static_cast<size_t>(tw) * th, 0);
      const int64_t h = std::min<int64_t>(th, grid.rows() - y0);
      // w and h are smaller than the tile only at the right and bottom edges. For x0 = 768 of 1000
      // columns, w = 232 and the rest of each tile row stays zero.
      const int64_t w = std::min<int64_t>(tw, grid.cols() - x0);
      for (int64_t r = 0; r < h; ++r) {
        // Each image row goes to the start of its row in the tile buffer, whose row stride is tw.
        std::memcpy(&buf[r * tw], grid[y0 + r] + x0, static_cast<size_t>(w) * sizeof(uint16_t));
      }
      // TIFFComputeTile converts the pixel origin into libtiff's tile index, so each tile is
      // stored under the right number.
      const ttile_t tile =
          TIFFComputeTile(tif, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), 0, 0);
      const tmsize_t bytes = static_cast<tmsize_t>(buf.size() * sizeof(uint16_t));
      if (TIFFWriteEncodedTile(tif, tile, buf.data(), bytes) != bytes) {
        return Status::Error("writing a tile failed");
      }
    }
  }
  return Status::Ok();
}

}  // namespace

// Compares against the name of each enumerator in turn, so exactly the names CompressionName
// returns are accepted; *out is left untouched on failure.
bool ParseCompression(std::string_view name, TiffCompression* out) {
  for (TiffCompression c : {TiffCompression::kNone, TiffCompression::kLzw,
                            TiffCompression::kDeflate, TiffCompression::kPackBits}) {
    if (name == CompressionName(c)) {
      *out = c;
      return true;
    }
  }
  return false;
}

std::string_view CompressionName(TiffCompression c) {
  switch (c) {
    case TiffCompression::kLzw:
      return "lzw";
    case TiffCompression::kDeflate:
      return "deflate";
    case TiffCompression::kPackBits:
      return "packbits";
    case TiffCompression::kNone:
      break;
  }
  return "none";
}

Status WriteSynthTiff(const Uint16Grid& grid, const std::string& path, const TiffLayout& layout) {
  // Rejects empty grids and sides above 65535 before anything is opened, so a bad size leaves no
  // partial file behind.
  if (grid.rows() < 1 || grid.cols() < 1 || grid.rows() > 65535 || grid.cols() > 65535) {
    return Status::Error("image size out of range");
  }
  // A tile size of 0 on either side selects strips.
  const bool tiled = layout.TileWidth > 0 && layout.TileHeight > 0;
  const bool lzw_or_deflate = layout.Compression == TiffCompression::kLzw ||
                              layout.Compression == TiffCompression::kDeflate;
  // The layout is also checked before TIFFOpen, for the same reason.
  if (layout.Predictor && !lzw_or_deflate) {
    return Status::Error("the predictor needs LZW or Deflate compression");
  }
  if (tiled && (layout.TileWidth % 16 != 0 || layout.TileHeight % 16 != 0)) {
    return Status::Error("tile sizes must be multiples of 16");
  }
  // In libtiff's mode string, "b" selects big-endian and "l" selects little-endian byte order.
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), layout.BigEndian ? "wb" : "wl"));
  if (!tif) return Status::Error("cannot create " + path);
  TIFF* t = tif.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(grid.cols()));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(grid.rows()));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, CompressionTag(layout.Compression));
  // Horizontal differencing stores each sample as its difference from its left neighbour.
  if (layout.Predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  Status st =
      tiled ? WriteTiles(t, grid, layout.TileWidth, layout.TileHeight) : WriteStrips(t, grid);
  if (!st.ok()) return st;
  // The directory holds the tags set above. It is written after the pixel data, and until then the
  // file is incomplete.
  if (!TIFFWriteDirectory(t)) return Status::Error("writing the TIFF directory failed");
  return Status::Ok();
}

}  // namespace densora::synth
