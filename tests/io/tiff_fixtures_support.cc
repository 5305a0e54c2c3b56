/*
 * Helpers shared by the TIFF reader tests: a self-removing temporary directory, plain byte file
 * I/O, a writer that drives libtiff to produce a file in a chosen layout, and an assembler of
 * minimal classic TIFF files for cases libtiff would not write. WriteWithLibtiff takes packed
 * host-order rows and splits them into strips or 16 x 16 tiles. MakeTiff lays out the header, the
 * pixel bytes at offset 8 and one directory, all through Put, which writes integers in the chosen
 * byte order. Gray16Entries supplies a valid entry list that tests then edit.
 */
#include "io/tiff_fixtures_support.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "gtest/gtest.h"

namespace densora::testing {

TempDir::TempDir() {
  // An unset or empty TMPDIR falls back to /tmp.
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/densora-tiff-XXXXXX";
  // mkdtemp fills in the XXXXXX suffix in place, so the writable buffer from data() is passed.
  // Failure throws, since a constructor cannot return a status.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // Every filesystem call takes ec so that no error can throw out of the destructor; cleanup is
  // best effort.
  std::error_code ec;
  // A test may have made a folder read-only; make it removable again.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  // The iterator does not visit the top directory itself, so its permissions are restored
  // separately before remove_all.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  // Sorting makes the result independent of the filesystem's listing order.
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A missing or unreadable file yields an empty vector rather than an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void WriteWithLibtiff(const std::string& path, const LibtiffFile& s,
                      const std::vector<uint8_t>& data) {
  // Quiet about writing the legacy Deflate code on purpose.
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  // The handler returns nonzero and prints nothing, so libtiff treats each warning as handled.
  TIFFOpenOptionsSetWarningHandlerExtR(
      opts, [](TIFF*, void*, const char*, const char*, va_list) { return 1; }, nullptr);
  // The 'b' or 'l' mode letter sets the byte order of the written file.
  TIFF* tif = TIFFOpenExt(path.c_str(), s.BigEndian ? "wb" : "wl", opts);
  TIFFOpenOptionsFree(opts);
  // On failure this assertion returns from the function, so tif is never used as null.
  ASSERT_NE(tif, nullptr) << path;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.Width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.Height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.Bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.Samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.Photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.Compression);
  // Predictor 1 is the default, so the tag is written only when differencing is requested.
  if (s.Predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, s.Predictor);
  // Four samples mean an alpha channel, and ExtraSample says whether it is associated or
  // unassociated.
  if (s.Samples == 4) {
    const uint16_t extra[1] = {s.ExtraSample};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (s.Photometric == PHOTOMETRIC_PALETTE) {
    // A grey ramp colour map with 2^Bits entries. Each index is scaled by 257, so for 8 bits index
    // 255 maps to 65535.
    std::vector<uint16_t> r(size_t{1} << s.Bits), g(r.size()), b(r.size());
    for (size_t k = 0; k < r.size(); ++k) r[k] = g[k] = b[k] = static_cast<uint16_t>(k * 257);
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  // Bytes per packed row, rounded up. For example, 37 one-bit samples give (37 + 7) / 8 = 5 bytes,
  // and 37 16-bit grey samples give 74.
  const tmsize_t line = (tmsize_t{s.Width} * s.Samples * s.Bits + 7) / 8;
  // data must hold exactly Height packed rows, nothing more.
  ASSERT_EQ(static_cast<size_t>(line * s.Height), data.size());
  std::vector<uint8_t> copy = data;  // libtiff byte-swaps the buffer it writes
  if (s.Tiled) {
    const uint32_t t = 16;
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, t);
    // Whole bytes per pixel, e.g. 2 for 16-bit grey.
    const tmsize_t bpp = s.Samples * s.Bits / 8;
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
    // On a 37 x 23 image the right-hand tiles hold 5 columns and the bottom ones 7 rows. The rest
    // of each tile keeps the 0xAB filler, which the reader has to crop away.
    for (uint32_t y = 0; y < s.Height; y += t) {
      for (uint32_t x = 0; x < s.Width; x += t) {
        std::fill(tile.begin(), tile.end(), 0xAB);  // padding must never show
        for (uint32_t r = 0; r < t && y + r < s.Height; ++r) {
          const uint32_t cols = std::min(t, s.Width - x);
          // The source row is (y + r) * line + x * bpp in the full image; the destination row
          // starts at r * t * bpp inside the tile.
          std::copy_n(copy.data() + (y + r) * line + x * bpp, cols * bpp,
                      tile.data() + r * t * bpp);
        }
        // TIFFComputeTile maps the pixel coordinate to its tile index. A negative return from the
        // write fails the test.
        ASSERT_GE(TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), tile.data(),
                                       static_cast<tmsize_t>(tile.size())),
                  0);
      }
    }
  } else {
    // The last strip may be short, e.g. 23 rows in strips of 5 give four strips of 5 and one of 3.
    const uint32_t rps = s.RowsPerStrip == 0 ? s.Height : s.RowsPerStrip;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rps);
    for (uint32_t y = 0, k = 0; y < s.Height; y += rps, ++k) {
      const uint32_t rows = std::min(rps, s.Height - y);
      ASSERT_GE(TIFFWriteEncodedStrip(tif, k, copy.data() + y * line, rows * line), 0);
    }
  }
  // Closing writes the directory, so the file is complete only after this call.
  TIFFClose(tif);
}

void WriteWithLibtiff16(const std::string& path, const LibtiffFile& layout,
                        const std::vector<uint16_t>& samples) {
  // The samples are copied as raw host-order bytes, matching what WriteWithLibtiff expects for
  // 16-bit data.
  std::vector<uint8_t> bytes(samples.size() * 2);
  std::copy_n(reinterpret_cast<const uint8_t*>(samples.data()), bytes.size(), bytes.data());
  WriteWithLibtiff(path, layout, bytes);
}

namespace {
// Appends the low `bytes` bytes of v, most significant first when be is set. For example, v =
// 0x1234 in 2 bytes gives 12 34 big-endian and 34 12 little-endian.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes, bool be) {
  for (int k = 0; k < bytes; ++k) {
    const int shift = be ? 8 * (bytes - 1 - k) : 8 * k;
    out.push_back(static_cast<uint8_t>(v >> shift));
  }
}
}  // namespace

std::vector<uint8_t> MakeTiff(bool be, const std::vector<RawEntry>& entries,
                              const std::vector<uint8_t>& pixels, uint16_t magic) {
  // The header is the II or MM byte-order mark, the magic number and then the offset of the first
  // directory.
  std::vector<uint8_t> out = {static_cast<uint8_t>(be ? 'M' : 'I'),
                              static_cast<uint8_t>(be ? 'M' : 'I')};
  Put(out, magic, 2, be);
  // The directory follows the pixels at an even offset: 12 pixel bytes put it at 20, and 13 put it
  // at 22 after one pad byte.
  const uint32_t ifd = 8 + static_cast<uint32_t>(pixels.size() + pixels.size() % 2);
  Put(out, ifd, 4, be);
  out.insert(out.end(), pixels.begin(), pixels.end());
  if (pixels.size() % 2) out.push_back(0);
  Put(out, static_cast<uint32_t>(entries.size()), 2, be);
  for (const RawEntry& e : entries) {
    Put(out, e.Tag, 2, be);
    Put(out, e.Type, 2, be);
    Put(out, e.Count, 4, be);
    // A SHORT value fills the first two bytes of the four-byte value field, padded with zero, in
    // either byte order.
    if (e.Type == 3) {
      Put(out, e.Value, 2, be);
      Put(out, 0, 2, be);
    } else {
      Put(out, e.Value, 4, be);
    }
  }
  // A zero next-directory offset ends the chain, so the file holds one image.
  Put(out, 0, 4, be);
  return out;
}

std::vector<RawEntry> Gray16Entries(uint32_t width, uint32_t height, int photometric,
                                    uint32_t byte_count) {
  // Tags in ascending order: width, length, 16 bits per sample and compression 1.
  std::vector<RawEntry> e = {
      {256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 1, 16}, {259, 3, 1, 1}};
  // PhotometricInterpretation goes between Compression and StripOffsets, which keeps the tag order
  // ascending.
  if (photometric >= 0) e.push_back({262, 3, 1, static_cast<uint32_t>(photometric)});
  // StripOffsets 8 points at the pixel bytes MakeTiff places there, and RowsPerStrip equal to the
  // height makes a single strip.
  e.insert(e.end(), {{273, 4, 1, 8}, {277, 3, 1, 1}, {278, 3, 1, height}, {279, 4, 1, byte_count}});
  return e;
}

std::vector<uint8_t> SampleBytes(const std::vector<uint16_t>& v, bool be) {
  std::vector<uint8_t> out;
  for (uint16_t x : v) Put(out, x, 2, be);
  return out;
}

}  // namespace densora::testing
