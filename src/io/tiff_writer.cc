// TIFF writing: one uncompressed little-endian strip of 16-bit grey
// samples, then a directory of 12 entries and the two resolution values.
// The bytes go to a hidden temporary file beside the target, which is then
// renamed over it: a failed write never leaves a truncated image behind.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "io/atomic_file.h"
#include "io/paths.h"
#include "io/tiff.h"

namespace densora {
namespace {

constexpr int64_t kMaxSide = 65535;                 // SHORT width, length, rows per strip
constexpr uint64_t kFileLimit = uint64_t{1} << 32;  // LONG offsets and byte counts
constexpr uint64_t kTrailerBytes = 2 + 12 * 12 + 4 + 8 + 8;
constexpr size_t kBufferBytes = size_t{1} << 20;  // holds at least one row of 65535

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xff);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// The directory, the next-directory offset and the resolution rationals.
std::vector<uint8_t> Trailer(uint32_t w, uint32_t h, uint32_t n) {
  enum : uint16_t { kShort = 3, kLong = 4, kRational = 5 };
  struct Field {
    uint16_t Tag, Type;
    uint32_t Value;
  };
  const Field fields[12] = {
      {256, kShort, w}, {257, kShort, h},          {258, kShort, 16},         {259, kShort, 1},
      {262, kShort, 1}, {273, kLong, 8},           {277, kShort, 1},          {278, kShort, h},
      {279, kLong, n},  {282, kRational, 158 + n}, {283, kRational, 166 + n}, {296, kShort, 2},
  };
  std::vector<uint8_t> t(kTrailerBytes, 0);
  uint8_t* p = t.data();
  Put16(p, 12);
  p += 2;
  for (const Field& f : fields) {
    Put16(p, f.Tag);
    Put16(p + 2, f.Type);
    Put32(p + 4, 1);
    if (f.Type == kShort) {
      Put16(p + 8, static_cast<uint16_t>(f.Value));  // last two bytes stay 0
    } else {
      Put32(p + 8, f.Value);
    }
    p += 12;
  }
  Put32(p, 0);  // no next directory
  Put32(p + 4, 72);
  Put32(p + 8, 1);
  Put32(p + 12, 72);
  Put32(p + 16, 1);
  return t;
}

// The layout's limits, checked before anything is touched.
Status CheckSize(int64_t w, int64_t h) {
  if (w < 0 || h < 0) return Status::Error("TIFF: image has negative size");
  if (w > kMaxSide || h > kMaxSide) {
    return Status::Error("TIFF: cannot write " + std::to_string(w) + " x " + std::to_string(h) +
                         " pixels: width and height are limited to 65535");
  }
  const uint64_t n = 2 * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  if (8 + n + kTrailerBytes >= kFileLimit) {
    return Status::Error("TIFF: cannot write " + std::to_string(w) + " x " + std::to_string(h) +
                         " pixels: the file would reach 4 GiB");
  }
  return Status::Ok();
}

// Writes the file for a w x h image (within CheckSize). `pixels`, when
// given, already holds the whole strip in file order and is written as it
// stands; otherwise fill_row(i, out) turns row i into 2 * w little-endian
// bytes.
template <typename FillRow>
Status WriteImage(int64_t w, int64_t h, const std::string& path, FillRow fill_row,
                  const uint8_t* pixels = nullptr) {
  const uint64_t n = 2 * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  StatusOr<ReplacementFile> file = ReplacementFile::Create(path, 0666);
  if (!file.ok()) return file.status();

  uint8_t header[8];
  Put16(header, 0x4949);  // "II"
  Put16(header + 2, 42);
  Put32(header + 4, static_cast<uint32_t>(8 + n));
  if (Status st = file->Write(header, sizeof header); !st.ok()) return st;
  if (pixels != nullptr) {
    if (Status st = file->Write(pixels, static_cast<size_t>(n)); !st.ok()) return st;
  } else {
    std::vector<uint8_t> buf(kBufferBytes);
    const size_t row_bytes = static_cast<size_t>(2 * w);
    size_t used = 0;
    for (int64_t i = 0; i < h; ++i) {
      if (buf.size() - used < row_bytes) {
        if (Status st = file->Write(buf.data(), used); !st.ok()) return st;
        used = 0;
      }
      fill_row(i, buf.data() + used);
      used += row_bytes;
    }
    if (Status st = file->Write(buf.data(), used); !st.ok()) return st;
  }
  const std::vector<uint8_t> trailer =
      Trailer(static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(n));
  if (Status st = file->Write(trailer.data(), trailer.size()); !st.ok()) return st;
  return file->Commit(/*sync=*/false);
}

}  // namespace

Status SaveTiff(const Gray16Image& img, const std::string& root, const std::string& filename) {
  const int64_t w = img.Width();
  const int64_t h = img.Height();
  if (Status st = CheckSize(w, h); !st.ok()) return st;
  if (w > 0 && h > 0 &&
      (img.Stride < 2 * w ||
       static_cast<uint64_t>((h - 1) * img.Stride + 2 * w) > img.Pix.size())) {
    return Status::Error("TIFF: image buffer smaller than its bounds");
  }
  return WriteImage(w, h, JoinPath(root, filename), [&img, w](int64_t i, uint8_t* out) {
    const uint8_t* src = img.Pix.data() + i * img.Stride;
    for (int64_t j = 0; j < w; ++j) {  // high byte first in, low byte first out
      out[2 * j] = src[2 * j + 1];
      out[2 * j + 1] = src[2 * j];
    }
  });
}

Status SaveTiffGrid(const Uint16Grid& grid, const std::string& root, const std::string& filename) {
  const int64_t h = grid.rows();
  const int64_t w = h == 0 ? 0 : grid.cols();  // as Uint16ToGray16 sees it
  if (Status st = CheckSize(w, h); !st.ok()) return st;
  // On a little-endian machine the grid's memory is the strip itself.
  const uint8_t* pixels = nullptr;
  if constexpr (std::endian::native == std::endian::little) {
    if (w > 0) pixels = reinterpret_cast<const uint8_t*>(grid.data());
  }
  return WriteImage(
      w, h, JoinPath(root, filename),
      [&grid, w](int64_t i, uint8_t* out) {
        if (w == 0) return;
        const uint16_t* src = grid[i];
        for (int64_t j = 0; j < w; ++j) Put16(out + 2 * j, src[j]);
      },
      pixels);
}

}  // namespace densora
