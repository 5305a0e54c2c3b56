#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "core/img_processor.h"

namespace densora {
namespace {

// A processor with just what the mask reads.
ImgProcessor MaskProcessor(int64_t rows, int64_t cols, int64_t border, double scaleWidth,
                           double motion, double roiWidth, double projMult = 1.5,
                           double cmPerPx = 0.5) {
  ImgProcessor p;
  p.Cfg.HeightPxDet = rows;
  p.Cfg.WidthPxDet = cols;
  p.Cfg.BorderPx = border;
  p.Cfg.ScaleWidth = scaleWidth;
  p.Cfg.Motion = motion;
  p.Cfg.RoiWidth = roiWidth;
  p.Cfg.CmPerPx = cmPerPx;
  p.ProjMult = projMult;
  p.CreateScaleBars();
  return p;
}

std::vector<std::string> Rows(const Uint16Grid& g) {
  std::vector<std::string> out;
  for (int64_t i = 0; i < g.rows(); ++i) {
    std::string line;
    for (int64_t j = 0; j < g.cols(); ++j) line += std::to_string(g[i][j]);
    out.push_back(line);
  }
  return out;
}

TEST(ScaleBarsTest, WorkedExample11x12) {
  const ImgProcessor p = MaskProcessor(11, 12, 1, 0.7, 1.4, 1.0);
  const std::vector<std::string> want = {
      "000011111111",  // 0
      "000011111111",  // 1: block 0 (rows 0-2) is black
      "000011111111",  // 2
      "022000011111",  // 3: block 1 white; motion band rows 3-6, columns 4-6
      "022000011111",  // 4
      "022000011111",  // 5
      "000000011111",  // 6: block 2 black
      "000011111111",  // 7
      "000011111111",  // 8
      "022011111111",  // 9: block 3 white
      "000011111111",  // 10: frame
  };
  EXPECT_EQ(Rows(p.Iscale), want);
}

TEST(ScaleBarsTest, SpecialSizes) {
  struct Case {
    const char* name;
    ImgProcessor p;
    std::vector<std::string> want;
  } cases[] = {
      // No frame: blocks fill columns 0..S-1 from row 0; the band (rows 1-4)
      // starts at column S.
      {"no border",
       MaskProcessor(7, 6, 0, 0.7, 1.4, 0.7),
       {"001111", "000011", "000011", "220011", "220011", "221111", "001111"}},
      // S = 0: the bar is a black stripe 2b wide.
      {"no block column", MaskProcessor(4, 5, 1, 0.1, 0, 0), {"00111", "00111", "00111", "00111"}},
      // cmPxHeight 0 (pixel larger than a centimetre at the core): all white.
      {"centimetre below a pixel",
       MaskProcessor(4, 5, 0, 3, 0, 0, 1.5, 2),
       {"22111", "22111", "22111", "22111"}},
      // M larger than H: M0 < 0 and the band covers every row.
      {"band taller than the image", MaskProcessor(3, 5, 0, 0, 10, 1), {"00011", "00011", "00011"}},
      // The frame covers every column; the band lies outside.
      {"bar wider than the image", MaskProcessor(2, 3, 1, 2, 1, 1), {"000", "000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Rows(c.p.Iscale), c.want) << c.name;
}

TEST(ScaleBarsTest, ExtremeSizesStayInsideTheGrid) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t border;
    double scaleWidth, motion, roiWidth;
  } cases[] = {
      {kMax, 1, 1, 1},           {-kMax, 1, 1, 1}, {1, kNaN, kNaN, kNaN},
      {1, 1e300, -1e300, 1e300}, {-3, -1, -1, -1},
  };
  for (const Case& c : cases) {
    const ImgProcessor p = MaskProcessor(5, 6, c.border, c.scaleWidth, c.motion, c.roiWidth);
    EXPECT_EQ(p.Iscale.rows(), 5);
    EXPECT_EQ(p.Iscale.cols(), 6);
  }
}

TEST(EvenCmTest, BlockParity) {
  struct Case {
    int64_t i, h;
    bool want;
  } cases[] = {
      {0, 3, true},   {2, 3, true},   {3, 3, false},
      {6, 3, true},   {-1, 3, false}, {-4, 3, true},  // floor(-1.33) = -2, remainder -0
      {0, 0, false},                                  // 0 / 0
      {5, 0, false},                                  // infinite quotient
      {-5, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(evenCm(c.i, c.h), c.want) << c.i << " / " << c.h;
}

}  // namespace
}  // namespace densora
