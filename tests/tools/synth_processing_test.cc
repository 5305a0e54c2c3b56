// Processing a synthetic core with the program: a homogeneous core whose
// raw image follows Beer-Lambert exactly must come out flat across its
// width once every pixel is scaled to the reference thickness, with the
// true axis and with the axis the program detects. This checks the
// program's thickness model and axis detection against the generator's
// exact ray geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/core_axis.h"
#include "core/img_processor.h"
#include "core/primary_calcs.h"
#include "core/thickness_model.h"
#include "synth/synth_config.h"
#include "synth/synthesize.h"

namespace densora::synth {
namespace {

// Tolerances. The thickness model looks its chords up in half-pixel steps
// without interpolation, so its thickness is off by up to the chord's change
// over half a pixel: about 1 % where the path is at least 80 % of the
// reference thickness on this 84-pixel-wide core.
constexpr double kInteriorFrac = 0.8;      // interior: true path >= 80 % of Tref
constexpr double kNormTolerance = 0.015;   // relative, normalised attenuation
constexpr double kOutSpread = 2000;        // counts of 65535, processed output
constexpr double kAngleTolerance = 0.25;   // degrees, detected axis
constexpr double kOffsetTolerance = 0.03;  // cm at the axis height

struct FlatCase {
  const char* Name;
  CoreShape Shape;
  double AngleDeg;
  double Offset;
};

class FlatCoreTest : public testing::TestWithParam<FlatCase> {
 protected:
  void SetUp() override {
    StatusOr<Configuration> cfg = ParseSetup(kDemoSetup);
    ASSERT_TRUE(cfg.ok());
    p_.Cfg = *cfg;
    p_.Cfg.WidthPxDet = 128;
    p_.Cfg.HeightPxDet = 96;
    p_.Cfg.CmPerPx = 0.07;  // a 5 cm core spans about 84 columns
    p_.Shape = GetParam().Shape;
    p_.Diameter = 5;
    p_.AngleDeg = GetParam().AngleDeg;
    p_.Offset = GetParam().Offset;
    // Open beam at full scale and no dark offset: the program's attenuation
    // ln(65536) - ln(1 + raw) is then mu * path up to rounding.
    const bool half = p_.Shape == CoreShape::kHalfRound;
    tref_ = half ? p_.Diameter / 2 : p_.Diameter;
    p_.I0 = 65535;
    p_.Mu = std::log(4.0) / tref_;
    raw_ = SynthesizeCore(p_);

    proc_.CoreType = half ? "HR" : "FR";
    proc_.CoreDiameter = p_.Diameter;
    proc_.IlowFrac = 0.05;
    proc_.IpeakFrac = 0.25;
    proc_.IhighFrac = 0.9;
    ASSERT_TRUE(proc_.Initialize(p_.Cfg).ok());
    ASSERT_EQ(proc_.Tref, tref_);
  }

  bool Interior(int64_t i, int64_t j) const {
    return PixelPathLength(p_, i, j) >= kInteriorFrac * tref_;
  }

  // Largest relative deviation of the normalised attenuation from mu * Tref
  // over the interior, with the program's thickness for (theta, offset).
  double NormalisedDeviation(double theta, double offset) const {
    const StatusOr<Float64Grid> t = CalculateTModel(proc_, theta, offset);
    EXPECT_TRUE(t.ok());
    if (!t.ok()) return 1e9;
    const double expected = p_.Mu * tref_;
    double worst = 0;
    int n = 0;
    for (int64_t i = 0; i < raw_.rows(); ++i) {
      for (int64_t j = 0; j < raw_.cols(); ++j) {
        if (!Interior(i, j)) continue;
        const double norm = proc_.MurhotTable[raw_[i][j]] * (proc_.Tref / (*t)[i][j]);
        worst = std::max(worst, std::abs(norm / expected - 1));
        ++n;
      }
    }
    EXPECT_GT(n, 96 * 40);
    return worst;
  }

  // Spread (max - min) of the processed output over the interior, outside
  // the scale bar.
  double OutputSpread(double theta, double offset) const {
    const StatusOr<Uint16Grid> out = ProcessRaw(proc_, raw_, theta, offset);
    EXPECT_TRUE(out.ok()) << out.status().message();
    if (!out.ok()) return 1e9;
    double lo = 65535;
    double hi = 0;
    for (int64_t i = 0; i < raw_.rows(); ++i) {
      for (int64_t j = 0; j < raw_.cols(); ++j) {
        if (!Interior(i, j) || proc_.Iscale[i][j] != 1) continue;
        lo = std::min<double>(lo, (*out)[i][j]);
        hi = std::max<double>(hi, (*out)[i][j]);
      }
    }
    return hi - lo;
  }

  SynthParams p_;
  double tref_ = 0;
  Uint16Grid raw_;
  ImgProcessor proc_;
};

TEST_P(FlatCoreTest, FlatWithTheTrueAxis) {
  const double dev = NormalisedDeviation(p_.AngleDeg, p_.Offset);
  const double spread = OutputSpread(p_.AngleDeg, p_.Offset);
  RecordProperty("NormalisedDeviation", std::to_string(dev));
  RecordProperty("OutputSpread", std::to_string(spread));
  EXPECT_LT(dev, kNormTolerance);
  EXPECT_LT(spread, kOutSpread);
}

TEST_P(FlatCoreTest, DetectsTheAxisAndIsFlatWithIt) {
  const AxisFit fit = FindCoreAxis(proc_, raw_);
  ASSERT_TRUE(fit.Found);
  EXPECT_NEAR(fit.AngleDeg, p_.AngleDeg, kAngleTolerance);
  EXPECT_NEAR(fit.Offset, p_.Offset, kOffsetTolerance);
  const double dev = NormalisedDeviation(fit.AngleDeg, fit.Offset);
  const double spread = OutputSpread(fit.AngleDeg, fit.Offset);
  RecordProperty("NormalisedDeviation", std::to_string(dev));
  RecordProperty("OutputSpread", std::to_string(spread));
  EXPECT_LT(dev, 2 * kNormTolerance);
  EXPECT_LT(spread, 2 * kOutSpread);
}

INSTANTIATE_TEST_SUITE_P(Cores, FlatCoreTest,
                         testing::Values(FlatCase{"FullStraight", CoreShape::kFullRound, 0, 0},
                                         FlatCase{"HalfStraight", CoreShape::kHalfRound, 0, 0},
                                         FlatCase{"FullAngled", CoreShape::kFullRound, 5, 0.6},
                                         FlatCase{"HalfAngled", CoreShape::kHalfRound, -4, -0.5}),
                         [](const testing::TestParamInfo<FlatCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace densora::synth
