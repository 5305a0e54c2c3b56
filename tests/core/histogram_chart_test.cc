#include "core/histogram_chart.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace densora {
namespace {

constexpr uint8_t kR = 0, kG = 0, kB = 255;

Histogram WithCounts(std::vector<double> cts) {
  Histogram h;
  h.Step = 1;
  h.Cts = std::move(cts);
  return h;
}

bool IsWhite(const RgbaPicture& pic, int64_t row, int64_t col) {
  const uint8_t* p = &pic.Pix[(row * pic.Width + col) * 4];
  return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// Rows from the top that are white; below them every pixel must be the bar.
int64_t WhiteRows(const RgbaPicture& pic, int64_t col) {
  int64_t k = 0;
  while (k < pic.Height && IsWhite(pic, k, col)) ++k;
  for (int64_t row = k; row < pic.Height; ++row) {
    const uint8_t* p = &pic.Pix[(row * pic.Width + col) * 4];
    EXPECT_TRUE(p[0] == kR && p[1] == kG && p[2] == kB) << "row " << row << " col " << col;
  }
  return k;
}

// Counts 0, 1, 2, ... with the height equal to the largest of them make the
// white rows of a column tell its bin: white = max - bin.
struct ColumnCase {
  int64_t nbins, width;
  std::vector<std::pair<int64_t, int64_t>> columnToBin;
};

TEST(HistogramChartTest, EachColumnShowsOneSampledBin) {
  const ColumnCase cases[] = {
      {256, 512, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {510, 255}, {509, 254}}},
      {256, 100, {{0, 0}, {1, 2}, {2, 5}, {3, 7}, {99, 253}}},
      {58, 100, {{50, 28}, {51, 29}, {99, 57}}},
  };
  for (const ColumnCase& c : cases) {
    std::vector<double> cts(c.nbins);
    for (int64_t i = 0; i < c.nbins; ++i) cts[i] = static_cast<double>(i);
    const int64_t max = c.nbins - 2;  // the last bin is not compared
    const RgbaPicture pic = DrawHistogram(WithCounts(cts), c.nbins, c.width, max, kR, kG, kB);
    ASSERT_EQ(pic.Width, c.width);
    ASSERT_EQ(pic.Height, max);
    for (auto [col, bin] : c.columnToBin) {
      // The last bin lies above max and fills its column like bin max does.
      const int64_t want = bin == c.nbins - 1 ? 0 : max - bin;
      EXPECT_EQ(WhiteRows(pic, col), want)
          << "nbins " << c.nbins << " width " << c.width << " column " << col << " bin " << bin;
    }
  }
}

TEST(HistogramChartTest, BarHeights) {
  const struct {
    std::vector<double> cts;
    int64_t height;
    std::vector<int64_t> white;  // per column, one column per bin
  } cases[] = {
      {{10, 5, 0, 20}, 100, {0, 50, 100, 0}},  // last bin above max: full bar
      {{7, 0, 3}, 100, {0, 99, 57}},           // 7 / (7 / 100) is just below 100
      {{0, 0, 0, 9}, 100, {0, 0, 0, 0}},       // max 0: no white row at all
      {{0, 0}, 100, {0, 0}},
      {{5}, 100, {0}},  // one bin: nothing compared
  };
  for (const auto& c : cases) {
    const int64_t nbins = static_cast<int64_t>(c.cts.size());
    const RgbaPicture pic = DrawHistogram(WithCounts(c.cts), nbins, nbins, c.height, kR, kG, kB);
    ASSERT_EQ(pic.Pix.size(), static_cast<size_t>(nbins * c.height * 4));
    for (int64_t j = 0; j < nbins; ++j) EXPECT_EQ(WhiteRows(pic, j), c.white[j]) << "col " << j;
  }
}

TEST(HistogramChartTest, EveryPixelIsOpaqueWhiteOrBarColour) {
  const RgbaPicture pic = DrawHistogram(WithCounts({3, 1, 0, 2, 8}), 5, 13, 7, 10, 20, 30);
  ASSERT_EQ(pic.Pix.size(), 13u * 7 * 4);
  for (size_t i = 0; i < pic.Pix.size(); i += 4) {
    const bool bar = pic.Pix[i] == 10 && pic.Pix[i + 1] == 20 && pic.Pix[i + 2] == 30;
    const bool white = pic.Pix[i] == 255 && pic.Pix[i + 1] == 255 && pic.Pix[i + 2] == 255;
    EXPECT_TRUE(bar || white) << i;
    EXPECT_EQ(pic.Pix[i + 3], 255) << i;
  }
}

TEST(HistogramChartTest, UnusableSizesGiveAnEmptyPicture) {
  const Histogram h = WithCounts({1, 2, 3});
  const int64_t kHuge = std::numeric_limits<int64_t>::max();
  const struct {
    int64_t width, height;
  } cases[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -1}, {kHuge, 2}, {2, kHuge}, {1 << 15, 1 << 15}};
  for (const auto& c : cases) {
    const RgbaPicture pic = DrawHistogram(h, 3, c.width, c.height, kR, kG, kB);
    EXPECT_EQ(pic.Width, 0) << c.width << " x " << c.height;
    EXPECT_TRUE(pic.Pix.empty());
  }
}

}  // namespace
}  // namespace densora
