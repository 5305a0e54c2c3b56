/*
 * Checks Base64Encode against the RFC 4648 vectors with their "=" padding, the '+' and '/'
 * characters reached by high bytes, and that 1000 bytes give 1336 characters with no line breaks:
 * ceil(1000 / 3) = 334 groups of 4.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace densora {
namespace {

// Views the string's bytes as uint8_t so that cases can be written as text.
std::string Encode(const std::string& text) {
  return Base64Encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(Base64Test, StandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Encode(in), out) << in;
}

TEST(Base64Test, HighBytesUseTheStandardAlphabet) {
  const std::vector<uint8_t> bytes = {0xfb, 0xff, 0xbf, 0x00, 0x10, 0x83};
  EXPECT_EQ(Base64Encode(bytes), "+/+/ABCD");
}

TEST(Base64Test, LongInputIsOneLine) {
  const std::vector<uint8_t> bytes(1000, 0xAB);
  const std::string text = Base64Encode(bytes);
  EXPECT_EQ(text.size(), 1336u);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

}  // namespace
}  // namespace densora
