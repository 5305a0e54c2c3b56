// PNG decoding from memory into an 8-bit RGBA picture.
#pragma once

#include <cstdint>
#include <span>

#include "core/rgba_picture.h"
#include "core/status.h"

namespace densora {

// Any PNG converted to 8-bit RGBA. Fails with "Unable to decode image." for
// bytes that are not a PNG, or a picture above 1 GiB of pixels.
StatusOr<RgbaPicture> DecodePng(std::span<const uint8_t> bytes);

}  // namespace densora
