// TIFF writing: one uncompressed little-endian strip of 16-bit grey
// samples, then a directory of 12 entries and the two resolution values.
// The bytes go to a hidden temporary file beside the target, which is then
// renamed over it: a failed write never leaves a truncated image behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const uint8_t* p, size_t len) {
  while (len > 0) {
    const ssize_t n = write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// The file actually replaced: a symbolic link is written through, as
// opening the name for writing would.
std::string Target(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      std::string out(real);
      std::free(real);
      return out;
    }
  }
  return path;
}

// Creates a fresh hidden file beside target; returns its descriptor or -1.
int CreateTemp(const std::string& target, std::string* tmp_path) {
  static std::atomic<uint64_t> counter{0};
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tmp_path = dir + "." + base + ".tmp-" + std::to_string(getpid()) + "-" +
                std::to_string(counter.fetch_add(1)) + "-" + std::to_string(rd());
    const int fd = open(tmp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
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

// Writes the file for a w x h image (within CheckSize) whose rows
// fill_row(i, out) turns into 2 * w little-endian bytes.
template <typename FillRow>
// `pixels`, when given, already holds the whole strip in file order and is
// written as it stands; otherwise fill_row converts row by row.
Status WriteImage(int64_t w, int64_t h, const std::string& path, FillRow fill_row,
                  const uint8_t* pixels = nullptr) {
  const uint64_t n = 2 * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);

  const std::string target = Target(path);
  std::string tmp;
  const int fd = CreateTemp(target, &tmp);
  if (fd < 0) return Status::Error(Errno("create", path));
  // New files get 0666 less the umask from open(); a replaced file keeps
  // its permission bits.
  struct stat old;
  if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    fchmod(fd, old.st_mode & 07777);
  }

  auto fail = [&](const std::string& what) {
    Status st = Status::Error(Errno(what, path));
    if (fd >= 0) close(fd);
    unlink(tmp.c_str());
    return st;
  };

  std::vector<uint8_t> buf(kBufferBytes);
  size_t used = 0;
  Put16(buf.data(), 0x4949);  // "II"
  Put16(buf.data() + 2, 42);
  Put32(buf.data() + 4, static_cast<uint32_t>(8 + n));
  used = 8;
  const size_t row_bytes = static_cast<size_t>(2 * w);
  if (pixels != nullptr) {
    if (!WriteAll(fd, buf.data(), used)) return fail("write");
    used = 0;
    if (!WriteAll(fd, pixels, static_cast<size_t>(n))) return fail("write");
  }
  for (int64_t i = 0; pixels == nullptr && i < h; ++i) {
    if (buf.size() - used < row_bytes) {
      if (!WriteAll(fd, buf.data(), used)) return fail("write");
      used = 0;
    }
    fill_row(i, buf.data() + used);
    used += row_bytes;
  }
  const std::vector<uint8_t> trailer =
      Trailer(static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(n));
  if (buf.size() - used < trailer.size()) {
    if (!WriteAll(fd, buf.data(), used)) return fail("write");
    used = 0;
  }
  std::memcpy(buf.data() + used, trailer.data(), trailer.size());
  used += trailer.size();
  if (!WriteAll(fd, buf.data(), used)) return fail("write");
  // The rename publishes the file, so a failed close (lost data) must
  // stop it here.
  const int rc = close(fd);
  if (rc != 0) {
    Status st = Status::Error(Errno("close", path));
    unlink(tmp.c_str());
    return st;
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    Status st = Status::Error(Errno("rename", path));
    unlink(tmp.c_str());
    return st;
  }
  return Status::Ok();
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
