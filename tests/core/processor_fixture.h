// A small, valid instrument configuration and settings for the processing
// tests, so each test states only what it changes.
#pragma once

#include "core/configuration.h"
#include "core/img_processor.h"

namespace densora::testing_fixture {

// Source 32 cm up, core underside at 12 cm, 4 cm core: axis at 14 cm, and
// (Zra + R - Zrs) = -16 keeps the chord table's corners exact in binary.
inline Configuration SmallConfig() {
  Configuration c;
  c.SrcHeight = 32;
  c.CoreHeight = 12;
  c.HeightPxDet = 33;
  c.WidthPxDet = 33;
  c.CmPerPx = 0.5;
  c.Bits = 16;
  c.ThreshFrac = 0.9;
  c.GapMinFrac = 0.5;
  c.GapMaxFrac = 1.5;
  c.Nmass = 1;
  c.FilterSteps = 2;
  c.MaxTheta = 10;
  c.Tmin = 0.5;
  c.Tedge = 0.25;
  return c;  // no scale bar: BorderPx, ScaleWidth, Motion and RoiWidth are 0
}

inline ImgProcessor SmallSettings(double diameter = 4, const char* coreType = "") {
  ImgProcessor p;
  p.CoreType = coreType;
  p.CoreDiameter = diameter;
  p.IlowFrac = 0.1;
  p.IpeakFrac = 0.5;
  p.IhighFrac = 0.9;
  return p;
}

}  // namespace densora::testing_fixture
