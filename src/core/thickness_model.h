// The thickness model: for every detector pixel, the length of core crossed
// by the ray from the point source to the pixel's centre. The core is an
// endless horizontal cylinder (or its lower half, "HR") given by an axis
// angle and offset. Squared chords through the cross-section are tabulated
// in half-pixel steps along one detector line; each pixel then costs one
// rotation, one look-up and one square root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/grid.h"
#include "core/img_processor.h"
#include "core/status.h"

namespace densora {

struct TModel {
  std::string CoreType;
  double R = 0;     // core radius
  double Cos0 = 0;  // cos and sin of the axis angle
  double Sin0 = 0;
  double Xra = 0;  // x' of the axis in the rotated frame
  double Yra = 0;  // y' of the detector centre (not read)
  double Zra = 0;  // height of the axis
  double Xrs = 0;  // source position in the rotated frame
  double Yrs = 0;
  double Zrs = 0;
  double DelZr = 0;  // vertical run from the source down to the detector
  double DelZr2 = 0;
  double C = 0;  // constant term of the ray-circle equation
  double XrStep = 0;
  double XrMin = 0;
  double XrMax = 0;
  std::vector<double> Txz2Table;  // squared chord for x' = XrMin + k * XrStep

  // Fills Txz2Table from the other fields, replacing any earlier table.
  // Fails with "Thickness model cannot be made." when the table's size is
  // not finite, negative or above maxEntries.
  Status CalculateTxz2Table(int64_t maxEntries);
};

// The largest chord table made for this detector: far more half-pixel steps
// than any core shadow that fits on it needs.
int64_t MaxTxz2Entries(const ImgProcessor& proc);

// theta in degrees, offset in cm at the height of the axis.
StatusOr<TModel> newTModel(const ImgProcessor& proc, double theta, double offset);

// The HeightPxDet x WidthPxDet thickness grid, cm.
StatusOr<Float64Grid> CalculateTModel(const ImgProcessor& proc, double theta, double offset);

// Row i of the thickness grid into out[0 .. WidthPxDet - 1]; the same values
// as CalculateTModel.
void ThicknessRow(const ImgProcessor& proc, const TModel& t, int64_t i, double* out);

}  // namespace densora
