/*
 * Decodes in-memory PNG bytes with libpng's simplified API into an 8-bit RGBA picture, refusing
 * pictures whose RGBA buffer would exceed 1 GiB.
 */
#include "io/png_reader.h"

#include <png.h>

#include <cstring>

namespace densora {

StatusOr<RgbaPicture> DecodePng(std::span<const uint8_t> bytes) {
  const Status failed = Status::Error("Unable to decode image.");
  constexpr uint64_t kMaxBytes = uint64_t{1} << 30;

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return failed;
  // Set after begin_read so that finish_read converts any colour type and bit depth to RGBA.
  image.format = PNG_FORMAT_RGBA;
  // The product is 64-bit: 16384x16384 gives exactly 2^30 and passes, while 16384x16385 is
  // refused.
  if (uint64_t{image.width} * image.height * 4 > kMaxBytes) {
    png_image_free(&image);
    return failed;
  }

  RgbaPicture pic;
  pic.Width = image.width;
  pic.Height = image.height;
  pic.Pix.resize(static_cast<size_t>(pic.Width * pic.Height * 4));
  // finish_read releases the image's state on success and on failure.
  if (!png_image_finish_read(&image, nullptr, pic.Pix.data(), 0, nullptr)) return failed;
  return pic;
}

}  // namespace densora
