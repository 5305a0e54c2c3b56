// An 8-bit RGBA picture held in memory, as drawn before it is encoded.
#pragma once

#include <cstdint>
#include <vector>

namespace densora {

// Width x Height pixels of 4 bytes (red, green, blue, alpha); rows of
// 4 * Width bytes, the top row first.
struct RgbaPicture {
  int64_t Width = 0, Height = 0;
  std::vector<uint8_t> Pix;

  bool operator==(const RgbaPicture&) const = default;
};

}  // namespace densora
