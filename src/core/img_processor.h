// The per-request processing record: the operator's settings and every
// value and table derived once from them and the instrument configuration,
// so that the work per image is table look-ups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "core/grid.h"
#include "core/status.h"

namespace densora {

struct ImgProcessor {
  // A private copy of the configuration the request started with, so a
  // setup change arriving mid-batch cannot mix old and new values.
  Configuration Cfg;

  // Settings (decoded from the request's "Settings" JSON elsewhere).
  std::string CoreType;  // "HR": half-round; anything else: full-round
  double CoreDiameter = 0;
  std::string AxisMethod;  // "autoDetect": find the axis in every image
  double AxisAngle = 0;    // degrees
  double AxisOffset = 0;   // cm at the height of the axis
  double IlowFrac = 0;     // intensity window, fractions of ImaxInFlt
  double IpeakFrac = 0;
  double IhighFrac = 0;
  std::string FolderName;
  std::string FileAppend;

  // Derived by Initialize.
  double ProjMult = 0;  // magnification from the axis height onto the detector
  double ImaxInFlt = 0;
  uint16_t ImaxInInt = 0;
  double ImaxOutFlt = 0;
  uint16_t ImaxOutInt = 0;
  uint16_t IthreshInt = 0;
  int64_t PxGapMin = 0;
  int64_t PxGapMax = 0;
  std::vector<double> MassTable;  // weight of each raw value (axis detection)
  std::vector<double> Xd;         // column centres, cm
  std::vector<double> Yd;         // row centres, cm
  double Xc = 0;
  double Yc = 0;
  std::vector<double> MurhotTable;  // attenuation of each raw value
  double Tref = 0;
  double Omin = 0;
  double Opeak = 0;
  double Omax = 0;
  double Lstep = 0;
  std::vector<uint16_t> IcontTable;  // contrast curve
  Uint16Grid Iscale;                 // scale-bar mask: 0 black, 1 keep, 2 white
  std::vector<int64_t> IscaleEnd;    // per row: the mask is 1 from this column on

  // Checks geometry and detector, then derives every field above. On failure
  // only Cfg and Lstep are set and no table exists.
  Status Initialize(const Configuration& cfg);

  void CalculateMassTable();
  void CalculateXYd();
  void CalculateMurhotTable();
  void CalculateIcontTable();
  void CreateScaleBars();
};

// The contrast curve as a function of its five inputs: entry k is the output
// grey value of the normalised attenuation k * Lstep. A table that cannot
// have any entry (trunc(1 / Lstep) + 1 <= 0) is empty.
std::vector<uint16_t> ContrastTable(double Omin, double Opeak, double Omax, double Lstep,
                                    double ImaxOutFlt);

// Whether row i lies in an even-numbered centimetre block of the scale bar.
bool evenCm(int64_t i, int64_t cmPxHeight);

}  // namespace densora
