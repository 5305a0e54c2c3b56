// The synthetic raw image: a core between a point source and a flat
// detector, raw = Dark + I0 * exp(-integral of mu along the ray) + noise,
// rounded and clipped to the detector's range.
#pragma once

#include <cstdint>

#include "core/configuration.h"
#include "core/grid.h"
#include "synth/core_features.h"
#include "synth/ray_cylinder.h"

namespace densora::synth {

struct SynthParams {
  // Instrument: SrcHeight, CoreHeight, HeightPxDet, WidthPxDet, CmPerPx and
  // Bits are used; the rest is carried along for the processing.
  Configuration Cfg;

  CoreShape Shape = CoreShape::kFullRound;
  double Diameter = 6.6;  // cm
  double AngleDeg = 0;    // axis direction (sin a, cos a) in the detector plane
  double Offset = 0;      // cm along X at the axis height, at the middle row
  double I0 = 0;          // counts of the open beam above the dark offset
  double Mu = 0;          // 1/cm, of the core material (before layer factors)
  double Dark = 0;        // counts added everywhere
  double Noise = 0;       // standard deviation of the Gaussian noise, counts
  uint64_t Seed = 1;
  int Layers = 0;
  int Cracks = 0;
  int Voids = 0;
};

// Largest raw value, 2^Bits - 1 (65535 for Bits above 16).
double FullScale(const Configuration& cfg);

// Magnification from the axis height onto the detector.
double ProjectionFactor(const SynthParams& p);

// Detector centre (cm) and the core's cylinder in detector coordinates.
CoreCylinder CoreOf(const SynthParams& p);

// Features placed by the seed over the part of the core the detector sees.
CoreFeatures FeaturesOf(const SynthParams& p);

// Length of core crossed by the ray to the centre of pixel (row, col).
double PixelPathLength(const SynthParams& p, int64_t row, int64_t col);

// The raw image, HeightPxDet x WidthPxDet.
Uint16Grid SynthesizeCore(const SynthParams& p);

}  // namespace densora::synth
