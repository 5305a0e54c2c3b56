/*
 * Derives, once per request, every value and look-up table the per-image work reads. Initialize
 * copies the configuration, refuses bad geometry or detector settings, computes the scalars, and
 * then builds the tables. The table builders read those scalars (ImaxInInt, Omin, Opeak, Omax,
 * Lstep), so they must run after them. A failed allocation clears every table.
 */
#include "core/img_processor.h"

#include <cmath>
#include <new>

#include "core/conversions.h"
#include "core/core_messages.h"

namespace densora {
namespace {

// The largest detector that set-up accepts: the mask and every per-image
// grid hold one value per pixel.
constexpr int64_t kMaxPixels = int64_t{1} << 31;

// Dividing instead of multiplying keeps rows * cols from overflowing. rows is positive here
// because zero and negative heights were refused before.
bool DetectorTooLarge(int64_t rows, int64_t cols) { return cols > kMaxPixels / rows; }

}  // namespace

Status ImgProcessor::Initialize(const Configuration& cfg) {
  Cfg = cfg;
  Lstep = 0.001;

  // Requires CoreDiameter + CoreHeight <= SrcHeight, so the projection divisor below is at least
  // CoreDiameter / 2.
  if (Cfg.SrcHeight == 0 || CoreDiameter == 0 || CoreDiameter + Cfg.CoreHeight > Cfg.SrcHeight) {
    return Status::Error(kMsgInvalidGeometry);
  }
  if (Cfg.HeightPxDet == 0 || Cfg.WidthPxDet == 0 || Cfg.CmPerPx == 0 || Cfg.Bits < 0) {
    return Status::Error(kMsgInvalidDetector);
  }
  // No table or mask of negative length can be made.
  if (Cfg.HeightPxDet < 0 || Cfg.WidthPxDet < 0) {
    return Status::Error(kMsgInvalidDetector);
  }
  if (DetectorTooLarge(Cfg.HeightPxDet, Cfg.WidthPxDet)) {
    return Status::Error(kMsgNoMemory);
  }

  // Example: SrcHeight 100, CoreHeight 10, CoreDiameter 10 gives 100 / (90 - 5) = 1.176.
  ProjMult = Cfg.SrcHeight / ((Cfg.SrcHeight - Cfg.CoreHeight) - CoreDiameter / 2);

  // Bits 12 gives ImaxInFlt 4095.
  ImaxInFlt = std::pow(2.0, static_cast<double>(Cfg.Bits)) - 1;
  ImaxOutFlt = std::pow(2.0, 16.0) - 1;
  ImaxInInt = ToUint16(ImaxInFlt);
  ImaxOutInt = ToUint16(ImaxOutFlt);
  IthreshInt = ToUint16(Cfg.ThreshFrac * ImaxInFlt);

  PxGapMin = TruncToInt64(((Cfg.GapMinFrac * CoreDiameter) * ProjMult) / Cfg.CmPerPx);
  PxGapMax = TruncToInt64(((Cfg.GapMaxFrac * CoreDiameter) * ProjMult) / Cfg.CmPerPx);

  // A higher intensity fraction means less attenuation, so IhighFrac sets Omin and IlowFrac sets
  // Omax.
  Omin = std::log(1 + ImaxInFlt) - std::log(1 + IhighFrac * ImaxInFlt);
  Opeak = std::log(1 + ImaxInFlt) - std::log(1 + IpeakFrac * ImaxInFlt);
  Omax = std::log(1 + ImaxInFlt) - std::log(1 + IlowFrac * ImaxInFlt);

  Tref = CoreDiameter;
  if (CoreType == "HR") Tref = CoreDiameter / 2;

  try {
    CalculateMassTable();
    CalculateXYd();
    CalculateMurhotTable();
    CalculateIcontTable();
    CreateScaleBars();
  } catch (const std::bad_alloc&) {
    // Clearing everything means that no half-built table survives a failure.
    MassTable = {};
    Xd = {};
    Yd = {};
    MurhotTable = {};
    IcontTable = {};
    Iscale = Uint16Grid();
    return Status::Error(kMsgNoMemory);
  }
  return Status::Ok();
}

void ImgProcessor::CalculateMassTable() {
  // One entry per raw value 0..ImaxInInt. Entry k is ((ImaxInInt - k) / ImaxInFlt)^Nmass: raw 0
  // weighs 1 and the brightest raw value weighs 0.
  const int64_t nvals = int64_t{ImaxInInt} + 1;
  std::vector<double> table(static_cast<size_t>(nvals));
  for (int64_t k = 0; k < nvals; ++k) {
    const double level = static_cast<double>(int64_t{ImaxInInt} - k);
    table[static_cast<size_t>(k)] = std::pow(level / ImaxInFlt, Cfg.Nmass);
  }
  MassTable = std::move(table);
}

void ImgProcessor::CalculateXYd() {
  const double cmPerPx = Cfg.CmPerPx;
  const int64_t rows = Cfg.HeightPxDet;
  const int64_t cols = Cfg.WidthPxDet;
  std::vector<double> yd(static_cast<size_t>(rows));
  for (int64_t i = 0; i < rows; ++i) {
    // Pixel centres: row 0 sits at cmPerPx / 2. With 0.01 cm pixels, row 3 is at 0.035 cm.
    yd[static_cast<size_t>(i)] = static_cast<double>(i) * cmPerPx + cmPerPx / 2;
  }
  std::vector<double> xd(static_cast<size_t>(cols));
  for (int64_t j = 0; j < cols; ++j) {
    xd[static_cast<size_t>(j)] = static_cast<double>(j) * cmPerPx + cmPerPx / 2;
  }
  Yd = std::move(yd);
  Xd = std::move(xd);
  // Xc and Yc are the middle of the detector in cm.
  Xc = (cmPerPx * static_cast<double>(cols)) / 2;
  Yc = (static_cast<double>(rows) * cmPerPx) / 2;
}

void ImgProcessor::CalculateMurhotTable() {
  const int64_t nvals = int64_t{ImaxInInt} + 1;
  const double full = std::log(ImaxInFlt + 1);
  std::vector<double> table(static_cast<size_t>(nvals));
  for (int64_t k = 0; k < nvals; ++k) {
    // Raw 0 maps to the full log(ImaxInFlt + 1) and raw ImaxInInt maps to 0, so attenuation falls
    // as the count rises.
    table[static_cast<size_t>(k)] = full - std::log(1 + static_cast<double>(k));
  }
  MurhotTable = std::move(table);
}

void ImgProcessor::CalculateIcontTable() {
  // Needs Omin, Opeak, Omax, Lstep and ImaxOutFlt, so it must be built after they are set.
  IcontTable = ContrastTable(Omin, Opeak, Omax, Lstep, ImaxOutFlt);
}

}  // namespace densora
