// TIFF reading on libtiff. libtiff decodes the strips and tiles; the rules
// it would bend (header, tag order, missing BitsPerSample or
// PhotometricInterpretation) are checked first against the file's own
// first directory, and every size is bounded before anything is allocated.
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/paths.h"
#include "io/tiff.h"
#include "io/tiff_raw_directory.h"

namespace densora {
namespace {

// A hostile header must not make us allocate without bound: at most 2^30
// pixels (a 2 GiB grid), libtiff's own buffers at most 256 MiB each, and
// compressed data may expand at most this much (above Deflate's and LZW's
// practical maxima).
constexpr uint64_t kMaxPixels = uint64_t{1} << 30;
constexpr tmsize_t kMaxLibtiffAlloc = tmsize_t{256} << 20;
constexpr uint64_t kMaxScratchBytes = uint64_t{1} << 30;
constexpr uint64_t kMaxExpansion = 4096;

constexpr uint16_t kTagWidth = 256;
constexpr uint16_t kTagLength = 257;
constexpr uint16_t kTagBitsPerSample = 258;
constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagPhotometric = 262;
constexpr uint16_t kTagSamplesPerPixel = 277;
constexpr uint16_t kTagExtraSamples = 338;

// libtiff's errors and warnings of one handle. Requests run on several
// threads at once, so they are kept per handle and never reach the console.
struct Messages {
  std::string first_error;
};

std::string Format(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), fmt, ap);
  s.resize(static_cast<size_t>(n));
  return s;
}

int OnError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* msgs = static_cast<Messages*>(user);
  if (msgs->first_error.empty()) msgs->first_error = Format(fmt, ap);
  return 1;  // handled: the process-wide handlers stay silent
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) close(fd);
  }
};

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// What the file's own directory says the image is.
struct Shape {
  PixelKind Kind = PixelKind::Other;
  bool Invert = false;  // WhiteIsZero 16-bit grey
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool Compressed = false;
};

StatusOr<Shape> Classify(int fd, const tiff_raw::Directory& dir) {
  using tiff_raw::FirstValueOr;
  if (dir.Find(kTagBitsPerSample) == nullptr) return Status::Error("TIFF: BitsPerSample missing");
  const auto bps = FirstValueOr(fd, dir, kTagBitsPerSample, 0);
  const auto compression = FirstValueOr(fd, dir, kTagCompression, 1);
  const auto photometric = FirstValueOr(fd, dir, kTagPhotometric, 0);  // absent: WhiteIsZero
  const auto spp = FirstValueOr(fd, dir, kTagSamplesPerPixel, 1);
  const auto extra = FirstValueOr(fd, dir, kTagExtraSamples, 0);
  const auto width = FirstValueOr(fd, dir, kTagWidth, 0);
  const auto length = FirstValueOr(fd, dir, kTagLength, 0);
  if (!bps || !compression || !photometric || !spp || !extra || !width || !length) {
    return Status::Error("TIFF: malformed directory entry");
  }
  if (dir.Find(kTagWidth) == nullptr || dir.Find(kTagLength) == nullptr) {
    return Status::Error("TIFF: image size missing");
  }
  if (*bps == 0) return Status::Error("TIFF: BitsPerSample must not be 0");
  if (*bps != 1 && *bps != 8 && *bps != 16) {
    return Status::Error("TIFF: unsupported BitsPerSample " + std::to_string(*bps));
  }
  switch (*compression) {
    case COMPRESSION_NONE:
    case 0:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
      break;
    default:
      return Status::Error("TIFF: unsupported compression " + std::to_string(*compression));
  }

  Shape s;
  s.Width = *width;
  s.Height = *length;
  s.Compressed = *compression != COMPRESSION_NONE && *compression != 0;
  switch (*photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      // SamplesPerPixel is not consulted for grey images.
      s.Kind = *bps == 16 ? PixelKind::Gray16 : *bps == 8 ? PixelKind::Gray8 : PixelKind::Gray1;
      s.Invert = *photometric == PHOTOMETRIC_MINISWHITE;
      break;
    case PHOTOMETRIC_RGB:
      if (*bps == 1) return Status::Error("TIFF: unsupported RGB with 1 bit per sample");
      if (*spp == 3) {
        s.Kind = *bps == 16 ? PixelKind::Rgb16 : PixelKind::Rgb8;
      } else if (*spp == 4 &&
                 (*extra == EXTRASAMPLE_ASSOCALPHA || *extra == EXTRASAMPLE_UNASSALPHA)) {
        s.Kind = *bps == 16 ? PixelKind::Rgba16 : PixelKind::Rgba8;
      } else {
        return Status::Error("TIFF: unsupported RGB layout of " + std::to_string(*spp) +
                             " samples per pixel");
      }
      break;
    case PHOTOMETRIC_PALETTE:
      if (*bps == 16) return Status::Error("TIFF: unsupported 16-bit palette");
      s.Kind = PixelKind::Palette;
      break;
    default:
      return Status::Error("TIFF: unsupported PhotometricInterpretation " +
                           std::to_string(*photometric));
  }
  if (uint64_t{s.Width} * s.Height > kMaxPixels) {
    return Status::Error("TIFF: image too large (" + std::to_string(s.Width) + " x " +
                         std::to_string(s.Height) + ")");
  }
  return s;
}

// An open, checked file: its shape and, for a non-empty image, the libtiff
// handle (which owns the descriptor).
struct Opened {
  Shape S;
  std::unique_ptr<Messages> Msgs = std::make_unique<Messages>();
  TiffPtr Tif;

  Status Failure(const std::string& fallback) const {
    if (!Msgs->first_error.empty()) return Status::Error("TIFF: " + Msgs->first_error);
    return Status::Error("TIFF: " + fallback);
  }
};

StatusOr<Opened> Open(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Error("open " + path + ": " + std::strerror(errno));
  FdGuard guard{fd};  // until libtiff takes the descriptor over
  struct stat st;
  if (fstat(fd, &st) != 0) return Status::Error("stat " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Status::Error("read " + path + ": Is a directory");

  StatusOr<tiff_raw::Directory> dir = tiff_raw::ReadDirectory(fd);
  if (!dir.ok()) return dir.status();
  StatusOr<Shape> shape = Classify(fd, *dir);
  if (!shape.ok()) return shape.status();

  Opened out;
  out.S = *shape;
  // libtiff refuses empty images (RowsPerStrip 0); there are no pixels to
  // read, and a file this program wrote must read back.
  if (out.S.Width == 0 || out.S.Height == 0) return out;

  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (opts == nullptr) return Status::Error("TIFF: out of memory");
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxLibtiffAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, out.Msgs.get());
  TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, nullptr);
  // "c": no strip chopping, so strips are the file's own.
  TIFF* tif = TIFFFdOpenExt(fd, path.c_str(), "rcm", opts);
  TIFFOpenOptionsFree(opts);
  if (tif == nullptr) return out.Failure("cannot read " + path);
  guard.fd = -1;  // TIFFClose closes it from now on
  out.Tif.reset(tif);

  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  if (w != out.S.Width || h != out.S.Height) return out.Failure("inconsistent image size");
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (compression == 0 && !TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE)) {
    return out.Failure("cannot read compression 0");
  }

  // Check the declared size against the file before allocating the image.
  const uint64_t need = static_cast<uint64_t>(TIFFScanlineSize64(tif)) * h;
  const uint64_t have = dir->FileSize;
  if (!out.S.Compressed && need > have) return Status::Error("TIFF: too little pixel data");
  if (out.S.Compressed && need / kMaxExpansion > have) {
    return Status::Error("TIFF: implausible compression ratio");
  }
  return out;
}

Status ShortData(const Opened& f) { return f.Failure("too little pixel data"); }

// Decodes the 16-bit samples of a grey image into dst (width * height
// values in host byte order, rows contiguous). Samples are taken one after
// the other, two bytes each, whatever SamplesPerPixel says.
Status DecodeGray16(const Opened& f, uint8_t* dst) {
  TIFF* tif = f.Tif.get();
  const uint64_t w = f.S.Width, h = f.S.Height;
  const uint64_t row_bytes = 2 * w;
  std::vector<uint8_t> scratch;

  if (TIFFIsTiled(tif)) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const uint64_t tile_bytes = static_cast<uint64_t>(TIFFTileSize64(tif));
    if (tw == 0 || th == 0 || tile_bytes < uint64_t{2} * tw * th || tile_bytes > kMaxScratchBytes) {
      return f.Failure("bad tile size");
    }
    scratch.resize(tile_bytes);
    for (uint64_t y = 0; y < h; y += th) {
      for (uint64_t x = 0; x < w; x += tw) {
        const uint32_t tile =
            TIFFComputeTile(tif, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0, 0);
        const tmsize_t n =
            TIFFReadEncodedTile(tif, tile, scratch.data(), static_cast<tmsize_t>(tile_bytes));
        const uint64_t rows = std::min<uint64_t>(th, h - y);
        const uint64_t cols = std::min<uint64_t>(tw, w - x);
        if (n < 0 || static_cast<uint64_t>(n) < ((rows - 1) * tw + cols) * 2) return ShortData(f);
        for (uint64_t r = 0; r < rows; ++r) {
          std::memcpy(dst + (y + r) * row_bytes + 2 * x, scratch.data() + r * tw * 2, cols * 2);
        }
      }
    }
    return Status::Ok();
  }

  uint32_t rps = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  const uint64_t rows_per_strip = std::min<uint64_t>(rps == 0 ? h : rps, h);
  const uint64_t strips = (h + rows_per_strip - 1) / rows_per_strip;
  if (strips > TIFFNumberOfStrips(tif)) return f.Failure("too few strips");
  for (uint64_t s = 0; s < strips; ++s) {
    const uint64_t rows = std::min(rows_per_strip, h - s * rows_per_strip);
    const uint64_t want = rows * row_bytes;
    uint8_t* out = dst + s * rows_per_strip * row_bytes;
    const uint64_t strip_bytes =
        static_cast<uint64_t>(TIFFVStripSize64(tif, static_cast<uint32_t>(rows)));
    if (strip_bytes == want) {
      // The usual case: decode straight into place.
      const tmsize_t n =
          TIFFReadEncodedStrip(tif, static_cast<uint32_t>(s), out, static_cast<tmsize_t>(want));
      if (n < 0 || static_cast<uint64_t>(n) < want) return ShortData(f);
      continue;
    }
    if (strip_bytes < want || strip_bytes > kMaxScratchBytes) return ShortData(f);
    scratch.resize(strip_bytes);
    const tmsize_t n = TIFFReadEncodedStrip(tif, static_cast<uint32_t>(s), scratch.data(),
                                            static_cast<tmsize_t>(strip_bytes));
    if (n < 0 || static_cast<uint64_t>(n) < want) return ShortData(f);
    std::memcpy(out, scratch.data(), want);
  }
  return Status::Ok();
}

// Other kinds keep no pixels, but their data must still decode.
Status CheckOtherData(const Opened& f) {
  TIFF* tif = f.Tif.get();
  const bool tiled = TIFFIsTiled(tif);
  const uint64_t size = static_cast<uint64_t>(tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
  if (size == 0 || size > kMaxScratchBytes) return f.Failure("bad strip or tile size");
  std::vector<uint8_t> scratch(size);
  const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (uint32_t k = 0; k < count; ++k) {
    const tmsize_t n =
        tiled ? TIFFReadEncodedTile(tif, k, scratch.data(), static_cast<tmsize_t>(size))
              : TIFFReadEncodedStrip(tif, k, scratch.data(), static_cast<tmsize_t>(size));
    if (n < 0) return ShortData(f);
  }
  return Status::Ok();
}

uint16_t Load(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

StatusOr<DecodedImage> OpenTiff(const std::string& root, const std::string& filename) {
  StatusOr<Opened> f = Open(JoinPath(root, filename));
  if (!f.ok()) return f.status();
  DecodedImage img;
  img.Kind = f->S.Kind;
  img.Width = f->S.Width;
  img.Height = f->S.Height;
  if (img.Kind != PixelKind::Gray16) {
    if (f->Tif) {
      if (Status st = CheckOtherData(*f); !st.ok()) return st;
    }
    return img;
  }
  Gray16Image& g = img.Gray;
  g.MaxX = img.Width;
  g.MaxY = img.Height;
  g.Stride = 2 * img.Width;
  g.Pix.resize(static_cast<size_t>(g.Stride * img.Height));
  if (!f->Tif) return img;
  if (Status st = DecodeGray16(*f, g.Pix.data()); !st.ok()) return st;
  // Host order to most significant byte first, in place.
  const uint16_t flip = f->S.Invert ? 0xffff : 0;
  uint8_t* p = g.Pix.data();
  for (size_t k = 0, n = g.Pix.size(); k < n; k += 2) {
    const uint16_t v = Load(p + k) ^ flip;
    p[k] = static_cast<uint8_t>(v >> 8);
    p[k + 1] = static_cast<uint8_t>(v & 0xff);
  }
  return img;
}

StatusOr<RawGrid> ReadTiffGrid(const std::string& root, const std::string& filename) {
  RawGrid out;
  if (Status st = ReadTiffGridInto(root, filename, &out); !st.ok()) return st;
  return out;
}

Status ReadTiffGridInto(const std::string& root, const std::string& filename, RawGrid* into) {
  StatusOr<Opened> f = Open(JoinPath(root, filename));
  if (!f.ok()) return f.status();
  RawGrid& out = *into;
  out.Kind = f->S.Kind;
  out.MaxVal = 0;
  out.Grid.ResizeUninitialized(0, 0);
  if (out.Kind != PixelKind::Gray16) {
    if (f->Tif) {
      if (Status st = CheckOtherData(*f); !st.ok()) return st;
    }
    return Status::Ok();
  }
  // Every value is written by the decoder: no zeroing pass, and the
  // caller's buffer is reused when it is large enough.
  out.Grid.ResizeUninitialized(f->S.Height, f->S.Width);
  if (!f->Tif) return Status::Ok();
  if (Status st = DecodeGray16(*f, reinterpret_cast<uint8_t*>(out.Grid.data())); !st.ok()) {
    return st;
  }
  // 65535 - v is v with every bit flipped.
  const uint16_t flip = f->S.Invert ? 0xffff : 0;
  uint16_t* v = out.Grid.data();
  uint16_t max_val = 0;
  for (size_t k = 0, n = out.Grid.size(); k < n; ++k) {
    const uint16_t x = v[k] ^ flip;
    v[k] = x;
    max_val = std::max(max_val, x);
  }
  out.MaxVal = max_val;
  return Status::Ok();
}

}  // namespace densora
