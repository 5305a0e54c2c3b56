// The instrument configuration: where source and core sit above the
// detector, the detector itself, the histogram picture, the thresholds of
// the axis detection, the thickness limits and the scale-bar sizes.
// A plain value: the process's one shared instance lives behind a lock
// (SharedConfiguration) and every request works on a copy.
#pragma once

#include <cstdint>

namespace densora {

struct Configuration {
  double SrcHeight = 0;     // cm, source above the detector plane
  double CoreHeight = 0;    // cm, underside of the core above the detector
  double Motion = 0;        // cm at the core, height of the motion band
  int64_t HeightPxDet = 0;  // detector rows
  int64_t WidthPxDet = 0;   // detector columns
  double CmPerPx = 0;       // cm per detector pixel
  int64_t Bits = 0;         // bit depth of raw samples
  int64_t Nbins = 0;        // histogram bins
  int64_t HeightPxHist = 0;
  int64_t WidthPxHist = 0;
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  double ThreshFrac = 0;  // fraction of full scale: at or below is core
  double GapMinFrac = 0;  // fractions of the projected core diameter
  double GapMaxFrac = 0;
  double Nmass = 0;         // exponent of the darkness weight
  int64_t FilterSteps = 0;  // extra fit-and-reject passes
  double MaxTheta = 0;      // degrees
  double Tmin = 0;          // cm
  double Tedge = 0;         // cm
  int64_t BorderPx = 0;     // pixels
  double ScaleWidth = 0;    // cm at the core
  double RoiWidth = 0;      // cm at the core

  bool operator==(const Configuration&) const = default;
};

}  // namespace densora
