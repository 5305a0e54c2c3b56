// What the core is made of: density layers along the axis, thin
// low-density cracks across it and small spherical voids. Layers and cracks
// make a piecewise-constant density profile along the axis, which the
// generator integrates exactly along each ray.
#pragma once

#include <cstdint>
#include <vector>

#include "synth/ray_cylinder.h"

namespace densora::synth {

// A layer begins at `Start` (cm along the axis from the axis point) and
// lasts until the next layer begins; before the first one the first
// layer's factor holds. MuFactor multiplies the core's mu.
struct DensityLayer {
  double Start = 0;
  double MuFactor = 1;
};

// A slab across the core, perpendicular to the axis, centred at `Centre`
// along the axis; inside it mu is MuFactor times the core's mu.
struct Crack {
  double Centre = 0;
  double Width = 0;
  double MuFactor = 0;
};

// A sphere wholly inside the core material whose content has MuFactor
// times the surrounding material's mu (0: empty).
struct Void {
  Vec3 Centre;
  double Radius = 0;
  double MuFactor = 0;
};

struct CoreFeatures {
  std::vector<DensityLayer> Layers;  // sorted by Start
  std::vector<Crack> Cracks;
  std::vector<Void> Voids;
};

// `layers` layers, `cracks` cracks and `voids` voids placed at random (from
// `seed`) over the axial range [-half_length, half_length] of `core`.
CoreFeatures MakeCoreFeatures(const CoreCylinder& core, double half_length, int layers, int cracks,
                              int voids, uint64_t seed);

// The density factor along the axis as breakpoints and the running
// integral, so that the mean factor over any axial interval costs two
// binary searches.
class AxialProfile {
 public:
  explicit AxialProfile(const CoreFeatures& features);

  double FactorAt(double a) const;
  // Integral of the factor from 0 to `a` (negative for a < 0).
  double Integral(double a) const;
  // Mean factor over [a1, a2] (either order); the point value when they
  // coincide.
  double Mean(double a1, double a2) const;

 private:
  std::vector<double> breaks_;   // ascending
  std::vector<double> factors_;  // breaks_.size() + 1 pieces
  std::vector<double> cumul_;    // integral from 0 to breaks_[k]
};

}  // namespace densora::synth
