/*
 * Renders the synthetic raw image by casting a ray from a point source above the detector's centre
 * to each pixel centre and applying Beer-Lambert attenuation through the core. Positions are in
 * cm: the detector lies at Z = 0 and the source at Z = SrcHeight. CoreOf and FeaturesOf rebuild
 * the cylinder and the seeded features from SynthParams on each call, so the image, the sidecar
 * and PixelPathLength agree whenever they receive the same parameters. The noise comes from a
 * second generator whose seed differs from the feature seed.
 */
#include "synth/synthesize.h"

#include <algorithm>
#include <cmath>

#include "synth/synth_random.h"

namespace densora::synth {
namespace {

// Noise is drawn from its own stream so that changing the noise leaves the
// features where they were, and vice versa.
constexpr uint64_t kNoiseStream = 0x9E3779B97F4A7C15ull;

Vec3 Source(const Configuration& cfg) {
  return {cfg.WidthPxDet * cfg.CmPerPx / 2, cfg.HeightPxDet * cfg.CmPerPx / 2, cfg.SrcHeight};
}

Vec3 PixelCentre(const Configuration& cfg, int64_t row, int64_t col) {
  return {(col + 0.5) * cfg.CmPerPx, (row + 0.5) * cfg.CmPerPx, 0.0};
}

Vec3 At(const Vec3& a, const Vec3& b, double s) {
  return {a.X + s * (b.X - a.X), a.Y + s * (b.Y - a.Y), a.Z + s * (b.Z - a.Z)};
}

}  // namespace

double FullScale(const Configuration& cfg) {
  // Bits is clamped to 0..16 so the result fits a uint16: Bits 12 gives 4095, Bits 20 gives 65535,
  // and Bits 0 gives 0.
  const int64_t bits = std::clamp<int64_t>(cfg.Bits, 0, 16);
  return std::ldexp(1.0, static_cast<int>(bits)) - 1;
}

double ProjectionFactor(const SynthParams& p) {
  // Similar triangles: the axis lies SrcHeight - CoreHeight - Diameter/2 below the source. With
  // SrcHeight 100, CoreHeight 10 and Diameter 6, the factor is 100 / 87 ≈ 1.149.
  return p.Cfg.SrcHeight / (p.Cfg.SrcHeight - p.Cfg.CoreHeight - p.Diameter / 2);
}

CoreCylinder CoreOf(const SynthParams& p) {
  const Vec3 s = Source(p.Cfg);
  return MakeCoreCylinder(p.Shape, p.Diameter, p.AngleDeg, p.Offset, p.Cfg.CoreHeight, s.X, s.Y);
}

CoreFeatures FeaturesOf(const SynthParams& p) {
  // Half the detector height, brought back to the axis height.
  const double half_length = p.Cfg.HeightPxDet * p.Cfg.CmPerPx / 2 / ProjectionFactor(p);
  return MakeCoreFeatures(CoreOf(p), half_length, p.Layers, p.Cracks, p.Voids, p.Seed);
}

double PixelPathLength(const SynthParams& p, int64_t row, int64_t col) {
  return PathLengthInCore(CoreOf(p), Source(p.Cfg), PixelCentre(p.Cfg, row, col));
}

Uint16Grid SynthesizeCore(const SynthParams& p) {
  const Configuration& cfg = p.Cfg;
  const CoreCylinder core = CoreOf(p);
  const CoreFeatures features = FeaturesOf(p);
  const AxialProfile profile(features);
  const Vec3 src = Source(cfg);
  const double full = FullScale(cfg);
  SynthRandom noise(p.Seed ^ kNoiseStream);

  Uint16Grid out(cfg.HeightPxDet, cfg.WidthPxDet);
  for (int64_t i = 0; i < cfg.HeightPxDet; ++i) {
    for (int64_t j = 0; j < cfg.WidthPxDet; ++j) {
      const Vec3 pix = PixelCentre(cfg, i, j);
      double mut = 0;  // integral of mu along the ray, dimensionless
      // Enter and Exit are fractions of the source-to-pixel segment, as used by At, so their
      // difference times len gives the chord in cm.
      const RaySpan span = IntersectCore(core, src, pix);
      if (span.Hit()) {
        const double len = std::hypot(pix.X - src.X, pix.Y - src.Y, pix.Z - src.Z);
        const double a1 = AxialPosition(core, At(src, pix, span.Enter));
        const double a2 = AxialPosition(core, At(src, pix, span.Exit));
        // mu times the chord, scaled by the profile's mean between the axial positions where the
        // ray enters and leaves the core.
        mut = p.Mu * len * (span.Exit - span.Enter) * profile.Mean(a1, a2);
        for (const Void& v : features.Voids) {
          double s1 = 0;
          double s2 = 0;
          if (!IntersectSphere(v.Centre, v.Radius, src, pix, &s1, &s2)) continue;
          // Only the part of the void that lies inside the core's chord counts.
          s1 = std::max(s1, span.Enter);
          s2 = std::min(s2, span.Exit);
          if (!(s2 > s1)) continue;
          const double b1 = AxialPosition(core, At(src, pix, s1));
          const double b2 = AxialPosition(core, At(src, pix, s2));
          // Over its own chord the void keeps only MuFactor of the attenuation, so (1 - MuFactor)
          // is subtracted; a MuFactor of 0 removes all of it.
          mut -= (1 - v.MuFactor) * p.Mu * len * (s2 - s1) * profile.Mean(b1, b2);
        }
      }
      double value = p.Dark + p.I0 * std::exp(-mut);
      // The noise generator is drawn once per pixel in row-major order, and only when Noise is
      // positive.
      if (p.Noise > 0) value += p.Noise * noise.Gaussian();
      // Rounds to whole counts, with halves going up.
      value = std::floor(value + 0.5);
      if (!(value >= 0)) value = 0;  // also a value that is not a number
      // Values above full scale clip at 2^Bits - 1.
      out[i][j] = static_cast<uint16_t>(std::min(value, full));
    }
  }
  return out;
}

}  // namespace densora::synth
