/*
 * Checks the conversion between a row-major uint16 grid and a Gray16Image byte buffer, which holds
 * each value high byte first with a row stride of twice the width. Gray16ToUint16 reads bounds and
 * stride back, reports the largest value, and returns an error for other pixel kinds and for
 * buffers shorter than the bounds need.
 */
#include "core/gray16_convert.h"

#include "gtest/gtest.h"

namespace densora {
namespace {

TEST(Gray16ConvertTest, RoundTripStoresHighByteFirst) {
  Uint16Grid g(2, 3);
  const uint16_t v[6] = {0, 1, 2, 256, 65535, 4660};
  std::copy(v, v + 6, g.data());
  const Gray16Image img = Uint16ToGray16(g);
  EXPECT_EQ(img.MinX, 0);
  EXPECT_EQ(img.MinY, 0);
  EXPECT_EQ(img.MaxX, 3);
  EXPECT_EQ(img.MaxY, 2);
  EXPECT_EQ(img.Stride, 6);
  // 256 becomes bytes 1, 0 and 4660 becomes 0x12, 0x34.
  EXPECT_EQ(img.Pix, (std::vector<uint8_t>{0, 0, 0, 1, 0, 2, 1, 0, 0xFF, 0xFF, 0x12, 0x34}));
  const GridWithMax back = Gray16ToUint16({PixelKind::Gray16, 3, 2, img});
  ASSERT_TRUE(back.Err.ok());
  EXPECT_TRUE(back.Grid == g);
  EXPECT_EQ(back.MaxVal, 65535);
}

TEST(Gray16ConvertTest, HonoursAStrideWiderThanTheRow) {
  DecodedImage img{PixelKind::Gray16, 2, 2, {}};
  img.Gray.MaxX = 2;
  img.Gray.MaxY = 2;
  img.Gray.Stride = 6;
  // Stride 6 with two 2-byte pixels per row leaves bytes 4 and 5 of row 0 as padding; row 1 starts
  // at byte 6.
  img.Gray.Pix = {0, 5, 1, 0, 9, 9, 0x80, 0, 0, 3};
  const GridWithMax g = Gray16ToUint16(img);
  ASSERT_TRUE(g.Err.ok());
  EXPECT_EQ(g.Grid[0][0], 5);
  EXPECT_EQ(g.Grid[0][1], 256);
  EXPECT_EQ(g.Grid[1][0], 0x8000);
  EXPECT_EQ(g.Grid[1][1], 3);
  EXPECT_EQ(g.MaxVal, 0x8000);
}

TEST(Gray16ConvertTest, OtherKindsAreRefused) {
  for (PixelKind k : {PixelKind::Gray8, PixelKind::Rgb8, PixelKind::Palette, PixelKind::Other}) {
    DecodedImage img{k, 2, 2, {}};
    const GridWithMax g = Gray16ToUint16(img);
    EXPECT_EQ(g.Err.message(), "Image not Gray16 format");
    EXPECT_TRUE(g.Grid.empty());
    EXPECT_EQ(g.MaxVal, 0);
  }
}

TEST(Gray16ConvertTest, EmptyImagesAndGrids) {
  const GridWithMax g = Gray16ToUint16({PixelKind::Gray16, 0, 0, {}});
  ASSERT_TRUE(g.Err.ok());
  EXPECT_TRUE(g.Grid.empty());
  EXPECT_EQ(g.MaxVal, 0);
  const Gray16Image img = Uint16ToGray16(Uint16Grid(0, 7));
  EXPECT_EQ(img.Width(), 0);
  EXPECT_EQ(img.Height(), 0);
  EXPECT_TRUE(img.Pix.empty());
}

TEST(Gray16ConvertTest, BufferShorterThanBoundsIsAnError) {
  DecodedImage img{PixelKind::Gray16, 2, 2, {}};
  img.Gray.MaxX = 2;
  img.Gray.MaxY = 2;
  img.Gray.Stride = 4;
  // Two rows at stride 4 need 8 bytes; 7 is one short.
  img.Gray.Pix.resize(7);
  EXPECT_FALSE(Gray16ToUint16(img).Err.ok());
}

}  // namespace
}  // namespace densora
