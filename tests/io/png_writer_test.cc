/*
 * Round-trip and failure tests for EncodePng, using DecodePng as the check. Each picture is
 * encoded, its first bytes are compared with the PNG signature, and its decoded form must equal
 * the input. Malformed pictures and foreign bytes must both be refused. Four threads encoding one
 * picture must produce byte-identical output.
 */
#include "io/png_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "core/histogram_chart.h"
#include "io/png_reader.h"

namespace densora {
namespace {

// A picture drawn by DrawHistogram from a six-count histogram, set beside the random ones.
RgbaPicture Chart() {
  Histogram h;
  h.Step = 256;
  h.Cts = {4, 9, 0, 2, 7, 30};
  return DrawHistogram(h, 6, 50, 20, 0, 0, 255);
}

// Fills every RGBA byte, alpha included, from a fixed-seed Mersenne Twister, so runs repeat
// exactly. There are 4 bytes per pixel, e.g. 37 x 5 gives 740 bytes.
RgbaPicture Noise(int64_t width, int64_t height) {
  RgbaPicture pic{width, height, std::vector<uint8_t>(width * height * 4)};
  std::mt19937 rng(3);
  for (uint8_t& byte : pic.Pix) byte = static_cast<uint8_t>(rng());
  return pic;
}

// Pixels of every colour and transparency, incompressible ones included
// (their PNG is larger than the first guess of its size), come back exactly.
TEST(PngWriterTest, DecodesToExactlyThePicture) {
  // 1 x 1 is the smallest non-empty picture, 37 x 5 has an odd width, and 300 x 200 of noise gives
  // a large incompressible case.
  for (const RgbaPicture& pic : {Chart(), Noise(1, 1), Noise(37, 5), Noise(300, 200)}) {
    const StatusOr<std::vector<uint8_t>> png = EncodePng(pic);
    ASSERT_TRUE(png.ok()) << png.status().message();
    // The fixed 8-byte signature that starts every PNG file.
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    ASSERT_GE(png->size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->begin()));
    const StatusOr<RgbaPicture> back = DecodePng(*png);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, pic) << pic.Width << " x " << pic.Height;
  }
}

TEST(PngWriterTest, RefusesEmptyOrInconsistentPictures) {
  // Three refusals that share one message: the default picture, 63 bytes where 4 x 4 x 4 = 64 are
  // needed, and negative dimensions.
  RgbaPicture shortPix = Noise(4, 4);
  shortPix.Pix.pop_back();
  RgbaPicture negative{-4, -4, {}};
  for (const RgbaPicture& pic : {RgbaPicture{}, shortPix, negative}) {
    const StatusOr<std::vector<uint8_t>> png = EncodePng(pic);
    ASSERT_FALSE(png.ok());
    EXPECT_EQ(png.status().message(), "Unable to encode image.");
  }
}

TEST(PngWriterTest, DecoderRefusesOtherBytes) {
  // Half of a valid PNG: the signature is intact but the data is cut off.
  std::vector<uint8_t> truncated = *EncodePng(Chart());
  truncated.resize(truncated.size() / 2);
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{'G', 'I', 'F', '8'}, truncated}) {
    EXPECT_FALSE(DecodePng(bytes).ok()) << bytes.size();
  }
}

// Requests encode on their own threads; the encoder keeps no shared state.
TEST(PngWriterTest, ConcurrentEncodingsAgree) {
  const RgbaPicture pic = Noise(64, 64);
  const std::vector<uint8_t> want = *EncodePng(pic);
  // Each thread writes only its own slot of got, so no lock is needed; all threads are joined
  // before comparing.
  std::vector<std::vector<uint8_t>> got(4);
  std::vector<std::thread> threads;
  for (auto& out : got) {
    threads.emplace_back([&pic, &out] { out = *EncodePng(pic); });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& out : got) EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace densora
