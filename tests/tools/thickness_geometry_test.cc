// The program's thickness model against the generator's exact 3D ray
// geometry for a turned core on a tall detector. Along the core's centre
// line the chord table's half-pixel steps cost almost nothing, so what is
// left is how each ray is stretched by its run along the axis: that must
// follow the axis's own direction in every row, the top and bottom rows of
// the detector included.
#include <gtest/gtest.h>

#include <cmath>

#include "core/img_processor.h"
#include "core/thickness_model.h"
#include "synth/synth_config.h"
#include "synth/synthesize.h"

namespace densora::synth {
namespace {

TEST(ThicknessGeometryTest, TurnedCoreMatchesExactPathsAlongItsCentreLine) {
  StatusOr<Configuration> cfg = ParseSetup(kDemoSetup);
  ASSERT_TRUE(cfg.ok());
  SynthParams p;
  p.Cfg = *cfg;
  p.Cfg.WidthPxDet = 900;  // the demo's 2048 rows, fewer columns
  p.Diameter = 6.6;
  for (double angle : {8.0, -6.0}) {
    p.AngleDeg = angle;
    p.Offset = 0.4;
    ImgProcessor proc;
    proc.CoreDiameter = p.Diameter;
    proc.IlowFrac = 0.1;
    proc.IpeakFrac = 0.5;
    proc.IhighFrac = 0.9;
    ASSERT_TRUE(proc.Initialize(p.Cfg).ok());
    StatusOr<Float64Grid> t = CalculateTModel(proc, angle, p.Offset);
    ASSERT_TRUE(t.ok());
    for (int64_t row : {int64_t{0}, int64_t{1024}, int64_t{2047}}) {
      // The pixel of the longest exact path in this row lies on the centre.
      int64_t best = 0;
      double longest = 0;
      for (int64_t col = 0; col < p.Cfg.WidthPxDet; ++col) {
        double path = PixelPathLength(p, row, col);
        if (path > longest) {
          longest = path;
          best = col;
        }
      }
      ASSERT_GE(longest, 0.999 * p.Diameter) << "row " << row;
      // A stretch along the wrong direction is off by about 1.5e-3 here.
      EXPECT_NEAR((*t)[row][best] / longest, 1.0, 1e-4) << "angle " << angle << ", row " << row;
    }
  }
}

}  // namespace
}  // namespace densora::synth
