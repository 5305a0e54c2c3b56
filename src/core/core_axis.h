// Detection of the core's axis in a raw image: the centre of the widest
// accepted dark run of every row, a straight line fitted through those
// centres with repeated outlier rejection, and the line turned into the
// axis angle and offset of the thickness model.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/grid.h"
#include "core/img_processor.h"

namespace densora {

// The detected axis. Found is false when fewer than two rows were usable in
// the final fit; AngleDeg and Offset then hold the numeric fallback made of
// the flag values, which describes no real axis.
struct AxisFit {
  double AngleDeg = 0;
  double Offset = 0;
  bool Found = false;
};

// The mark of a missing row centre or a rejected point.
inline constexpr double kAxisFlag = -999;

// Iraw must have HeightPxDet x WidthPxDet values, none above ImaxInInt;
// an image of another size gives Found = false.
AxisFit FindCoreAxis(const ImgProcessor& proc, const Uint16Grid& Iraw);

// colMid (centre X of each row's dark run, or flag) and rowMid (Yd).
std::pair<std::vector<double>, std::vector<double>> centerOfMassBetweenEdges(
    const ImgProcessor& proc, const Uint16Grid& Iraw, double flag);

// Least-squares line Y = alpha + beta * X over the points whose Y is not
// flag; returns (beta, alpha), or (flag, flag) for fewer than two points.
std::pair<double, double> linearRegression(std::span<const double> X, std::span<const double> Y,
                                           double flag);

// Writes flag into Y at every usable point whose residual is at least nStd
// standard deviations. A perfect fit (spread exactly 0) has no outliers.
void filterData(std::span<const double> X, std::span<double> Y, double beta, double alpha,
                double nStd, double flag);

// FilterSteps + 1 fits, each followed by a filter pass; returns the
// (beta, alpha) of the last fit. Changes Y.
std::pair<double, double> iterativeRegression(const ImgProcessor& proc, std::span<const double> X,
                                              std::span<double> Y, double nStd, double flag);

}  // namespace densora
