// Physical checks on a synthetic homogeneous cylinder: raw values follow
// Beer-Lambert along each ray's true path, found here by an independent
// ray-cylinder intersection in 3D (not through the thickness model).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/conversions.h"
#include "core/core_axis.h"
#include "core/img_processor.h"
#include "core/thickness_model.h"

namespace densora {
namespace {

constexpr double kMu = 0.5;  // attenuation coefficient x density, 1/cm

Configuration PhysicsConfig() {
  Configuration c;
  c.SrcHeight = 60;
  c.CoreHeight = 10;
  c.HeightPxDet = 64;
  c.WidthPxDet = 96;
  c.CmPerPx = 0.05;
  c.Bits = 16;
  c.ThreshFrac = 0.95;
  c.GapMinFrac = 0.5;
  c.GapMaxFrac = 1.5;
  c.Nmass = 1;
  c.FilterSteps = 2;
  c.MaxTheta = 20;
  c.Tmin = 0.1;
  return c;
}

struct Vec3 {
  double x, y, z;
};
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Perp(Vec3 v, Vec3 axis) {  // component of v normal to the unit axis
  const double along = Dot(v, axis);
  return {v.x - along * axis.x, v.y - along * axis.y, v.z - along * axis.z};
}

// Length of the segment source -> pixel inside the cylinder (lower half only
// for a half-round core).
double TruePath(const ImgProcessor& p, bool halfRound, double thetaDeg, double offset, double px,
                double py) {
  const double r = p.CoreDiameter / 2;
  const double zAxis = p.Cfg.CoreHeight + r;
  const Vec3 src{p.Xc, p.Yc, p.Cfg.SrcHeight};
  const Vec3 axisPoint{p.Xc + offset, p.Yc, zAxis};
  const double th = thetaDeg * M_PI / 180;
  const Vec3 axis{std::sin(th), std::cos(th), 0};
  const Vec3 d = Sub(Vec3{px, py, 0}, src);
  const Vec3 dp = Perp(d, axis);
  const Vec3 mp = Perp(Sub(src, axisPoint), axis);
  const double a = Dot(dp, dp), b = 2 * Dot(mp, dp), c = Dot(mp, mp) - r * r;
  const double disc = b * b - 4 * a * c;
  if (disc <= 0) return 0;
  double s1 = (-b - std::sqrt(disc)) / (2 * a), s2 = (-b + std::sqrt(disc)) / (2 * a);
  s1 = std::max(s1, 0.0);
  s2 = std::min(s2, 1.0);
  if (halfRound) s1 = std::max(s1, (src.z - zAxis) / src.z);  // below the face
  return std::max(0.0, s2 - s1) * std::sqrt(Dot(d, d));
}

Uint16Grid BeerLambertImage(const ImgProcessor& p, bool halfRound, double theta, double offset) {
  Uint16Grid raw(p.Cfg.HeightPxDet, p.Cfg.WidthPxDet);
  for (int64_t i = 0; i < raw.rows(); ++i) {
    for (int64_t j = 0; j < raw.cols(); ++j) {
      const double path = TruePath(p, halfRound, theta, offset, p.Xd[j], p.Yd[i]);
      const double counts = std::round((p.ImaxInFlt + 1) * std::exp(-kMu * path) - 1);
      raw[i][j] = static_cast<uint16_t>(std::clamp(counts, 0.0, p.ImaxInFlt));
    }
  }
  return raw;
}

struct Pose {
  const char* type;
  double theta, offset;
};

class CylinderTest : public ::testing::TestWithParam<Pose> {};

TEST_P(CylinderTest, CorrectedAttenuationIsFlatAcrossTheCore) {
  const Pose pose = GetParam();
  const bool halfRound = std::string(pose.type) == "HR";
  ImgProcessor p;
  p.CoreType = pose.type;
  p.CoreDiameter = 2;
  p.IlowFrac = 0.1;
  p.IpeakFrac = 0.5;
  p.IhighFrac = 0.9;
  ASSERT_TRUE(p.Initialize(PhysicsConfig()).ok());
  const Uint16Grid raw = BeerLambertImage(p, halfRound, pose.theta, pose.offset);
  StatusOr<Float64Grid> tmodel = CalculateTModel(p, pose.theta, pose.offset);
  ASSERT_TRUE(tmodel.ok());

  // Pixels whose ray crosses the cross-section within R/2 of the axis.
  const double th = pose.theta * kDegToRad;
  const double want = kMu * p.Tref;
  double worst = 0, sum = 0;
  int64_t n = 0;
  for (int64_t i = 0; i < raw.rows(); ++i) {
    for (int64_t j = 0; j < raw.cols(); ++j) {
      const double across = ((p.Xd[j] - p.Xc - pose.offset * p.ProjMult) * std::cos(th) -
                             (p.Yd[i] - p.Yc) * std::sin(th)) /
                            p.ProjMult;
      if (std::fabs(across) > 0.5) continue;
      const double corrected = p.MurhotTable[raw[i][j]] * (p.Tref / (*tmodel)[i][j]);
      worst = std::max(worst, std::fabs(corrected / want - 1));
      sum += corrected;
      ++n;
    }
  }
  ASSERT_GT(n, 1000);
  // The chord table steps by half a pixel without interpolation: single
  // pixels stay within 2 %, the mean within 0.2 % of mu * Tref.
  EXPECT_LT(worst, 0.02);
  EXPECT_NEAR(sum / static_cast<double>(n) / want, 1, 0.002);

  const AxisFit fit = FindCoreAxis(p, raw);
  EXPECT_TRUE(fit.Found);
  EXPECT_NEAR(fit.AngleDeg, pose.theta, 0.05);  // degrees
  EXPECT_NEAR(fit.Offset, pose.offset, 0.005);  // cm, a tenth of a pixel
}

INSTANTIATE_TEST_SUITE_P(Poses, CylinderTest,
                         ::testing::Values(Pose{"", 0, 0}, Pose{"", 4, 0.15}, Pose{"", -3, -0.1},
                                           Pose{"HR", 0, 0}, Pose{"HR", 4, 0.15},
                                           Pose{"HR", -3, -0.1}));

}  // namespace
}  // namespace densora
