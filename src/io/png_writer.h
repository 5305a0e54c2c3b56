// PNG encoding of an RGBA picture into memory.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rgba_picture.h"
#include "core/status.h"

namespace densora {

// 8-bit RGBA PNG bytes of the picture; decoding them gives back exactly its
// pixels. Fails with "Unable to encode image." for an empty or inconsistent
// picture (Pix not 4 * Width * Height bytes) or when the encoder fails.
// Safe to call from several threads at once.
StatusOr<std::vector<uint8_t>> EncodePng(const RgbaPicture& pic);

}  // namespace densora
