#include "io/png_writer.h"

#include <png.h>

#include <cstring>
#include <limits>

namespace densora {
namespace {

// libpng's simplified interface keeps all of its state in the png_image and
// handles its own errors internally, so no global state or longjmp reaches
// this code.
png_image NewImage(const RgbaPicture& pic) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pic.Width);
  image.height = static_cast<png_uint_32>(pic.Height);
  image.format = PNG_FORMAT_RGBA;
  return image;
}

}  // namespace

StatusOr<std::vector<uint8_t>> EncodePng(const RgbaPicture& pic) {
  const Status failed = Status::Error("Unable to encode image.");
  // The row stride handed to libpng is a 32-bit count of bytes.
  constexpr int64_t kMaxSide = std::numeric_limits<int32_t>::max() / 4;
  if (pic.Width <= 0 || pic.Height <= 0 || pic.Width > kMaxSide || pic.Height > kMaxSide ||
      pic.Pix.size() != static_cast<size_t>(pic.Width * pic.Height * 4)) {
    return failed;
  }

  // Bar charts compress to a small fraction of their raw size; a first
  // guess that is too small is answered with the size actually needed.
  std::vector<uint8_t> out(pic.Pix.size() / 8 + 4096);
  for (int attempt = 0; attempt < 2; ++attempt) {
    png_image image = NewImage(pic);
    png_alloc_size_t size = out.size();
    if (png_image_write_to_memory(&image, out.data(), &size, 0, pic.Pix.data(), 0, nullptr)) {
      out.resize(size);
      return out;
    }
    png_image_free(&image);
    if (size <= out.size()) break;  // a real failure, not a short buffer
    out.resize(size);
  }
  return failed;
}

}  // namespace densora
