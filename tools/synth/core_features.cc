#include "synth/core_features.h"

#include <algorithm>
#include <cmath>

#include "synth/synth_random.h"

namespace densora::synth {

CoreFeatures MakeCoreFeatures(const CoreCylinder& core, double half_length, int layers, int cracks,
                              int voids, uint64_t seed) {
  SynthRandom rng(seed);
  CoreFeatures f;
  const double span = 2 * half_length;
  if (layers > 0) {
    // Roughly equal layers with jittered boundaries, density +-20 %.
    const double step = span / layers;
    for (int k = 0; k < layers; ++k) {
      double start = -half_length + k * step;
      if (k > 0) start += rng.Uniform(-0.3, 0.3) * step;
      f.Layers.push_back({start, rng.Uniform(0.8, 1.2)});
    }
  }
  for (int k = 0; k < cracks; ++k) {
    // Mostly open fractures, 0.5 to 1.5 mm wide, in the central 80 %.
    f.Cracks.push_back(
        {rng.Uniform(-0.8, 0.8) * half_length, rng.Uniform(0.05, 0.15), rng.Uniform(0.0, 0.2)});
  }
  const double r = core.Radius;
  const double top = core.Shape == CoreShape::kHalfRound ? 0.0 : r;
  for (int k = 0; k < voids; ++k) {
    const double radius = rng.Uniform(0.05, 0.12) * r;
    const double along = rng.Uniform(-0.8, 0.8) * half_length;
    // Rejection sampling of the cross-section position so that the sphere
    // stays inside the material with a margin; bounded for determinism.
    double u = 0;
    double v = -r / 2;
    for (int tries = 0; tries < 64; ++tries) {
      const double cu = rng.Uniform(-r, r);
      const double cv = rng.Uniform(-r, top);
      const bool inside = std::hypot(cu, cv) + radius <= 0.9 * r &&
                          (core.Shape == CoreShape::kFullRound || cv + radius <= -0.1 * r);
      if (inside) {
        u = cu;
        v = cv;
        break;
      }
    }
    // Axis point + along * dir + u * normal, normal = (DirY, -DirX).
    const Vec3 c{core.AxisPoint.X + along * core.DirX + u * core.DirY,
                 core.AxisPoint.Y + along * core.DirY - u * core.DirX, core.AxisPoint.Z + v};
    f.Voids.push_back({c, radius, 0.0});
  }
  return f;
}

AxialProfile::AxialProfile(const CoreFeatures& features) {
  for (size_t k = 1; k < features.Layers.size(); ++k) breaks_.push_back(features.Layers[k].Start);
  for (const Crack& c : features.Cracks) {
    breaks_.push_back(c.Centre - c.Width / 2);
    breaks_.push_back(c.Centre + c.Width / 2);
  }
  std::sort(breaks_.begin(), breaks_.end());
  breaks_.erase(std::unique(breaks_.begin(), breaks_.end()), breaks_.end());

  // Factor of each piece, taken at a point inside it: a crack overrides the
  // layer it cuts.
  auto factor_at = [&features](double a) {
    for (const Crack& c : features.Cracks) {
      if (std::abs(a - c.Centre) < c.Width / 2) return c.MuFactor;
    }
    double f = features.Layers.empty() ? 1.0 : features.Layers.front().MuFactor;
    for (const DensityLayer& l : features.Layers) {
      if (a >= l.Start) f = l.MuFactor;
    }
    return f;
  };
  const size_t n = breaks_.size();
  for (size_t k = 0; k <= n; ++k) {
    double probe;
    if (n == 0) {
      probe = 0;
    } else if (k == 0) {
      probe = breaks_[0] - 1;
    } else if (k == n) {
      probe = breaks_[n - 1] + 1;
    } else {
      probe = 0.5 * (breaks_[k - 1] + breaks_[k]);
    }
    factors_.push_back(factor_at(probe));
  }
  // cumul_[k] = integral from 0 to breaks_[k], built outward from 0.
  cumul_.assign(n, 0.0);
  const size_t z = std::upper_bound(breaks_.begin(), breaks_.end(), 0.0) - breaks_.begin();
  // Piece z contains 0.
  for (size_t k = z; k < n; ++k) {
    const double prev_pos = (k == z) ? 0.0 : breaks_[k - 1];
    const double prev_int = (k == z) ? 0.0 : cumul_[k - 1];
    cumul_[k] = prev_int + factors_[k] * (breaks_[k] - prev_pos);
  }
  for (size_t k = z; k-- > 0;) {
    const double next_pos = (k + 1 == z) ? 0.0 : breaks_[k + 1];
    const double next_int = (k + 1 == z) ? 0.0 : cumul_[k + 1];
    cumul_[k] = next_int - factors_[k + 1] * (next_pos - breaks_[k]);
  }
}

double AxialProfile::FactorAt(double a) const {
  const size_t k = std::upper_bound(breaks_.begin(), breaks_.end(), a) - breaks_.begin();
  return factors_[k];
}

double AxialProfile::Integral(double a) const {
  const size_t k = std::upper_bound(breaks_.begin(), breaks_.end(), a) - breaks_.begin();
  // Piece k spans [breaks_[k-1], breaks_[k]); integrate from its nearer
  // known end, or from 0 when 0 lies in the same piece.
  const size_t z = std::upper_bound(breaks_.begin(), breaks_.end(), 0.0) - breaks_.begin();
  if (k == z) return factors_[k] * a;
  if (k > z) return cumul_[k - 1] + factors_[k] * (a - breaks_[k - 1]);
  return cumul_[k] - factors_[k] * (breaks_[k] - a);
}

double AxialProfile::Mean(double a1, double a2) const {
  if (std::abs(a2 - a1) < 1e-9) return FactorAt(0.5 * (a1 + a2));
  return (Integral(a2) - Integral(a1)) / (a2 - a1);
}

}  // namespace densora::synth
