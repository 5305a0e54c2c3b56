/*
 * Finds the core axis in a raw image. For each row, it takes the widest dark span between edges;
 * if its width lies in the gap range, it records the darkness-weighted column centre, and
 * otherwise the flag. A least-squares line of column against row is fitted through the centres.
 * Points whose residual reaches two standard deviations are flagged in place and the line
 * refitted, at most FilterSteps more times. FindCoreAxis turns the slope into an angle clamped to
 * ±MaxTheta, and the line's column at Yc into an offset scaled by ProjMult. The value flag marks
 * unusable points throughout.
 */
#include "core/core_axis.h"

#include <cmath>

#include "core/conversions.h"

namespace densora {
namespace {

struct LineFit {
  double beta;
  double alpha;
  int64_t n;  // usable points
};

// Points whose Y equals flag are ignored. With fewer than two usable points, both coefficients
// come back as flag.
LineFit FitLine(std::span<const double> X, std::span<const double> Y, double flag) {
  int64_t n = 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < X.size(); ++i) {
    if (Y[i] == flag) continue;
    ++n;
    sx += X[i];
    sy += Y[i];
    sxx += X[i] * X[i];
    sxy += X[i] * Y[i];
  }
  if (n < 2) return {flag, flag, n};
  const double nd = static_cast<double>(n);
  // For example, the points (0,1), (1,3), (2,5) give sx 3, sy 9, sxx 5, sxy 13. Then beta = (13 −
  // 9) / (5 − 3) = 2 and alpha = 3 − 1·2 = 1.
  const double beta = (sxy - (1 / nd) * sx * sy) / (sxx - (1 / nd) * sx * sx);
  const double alpha = sy / nd - (sx / nd) * beta;
  return {beta, alpha, n};
}

// Returns the number of points flagged, so that repeated passes can stop
// once nothing changes any more (every later fit would be the same).
int64_t FilterPass(std::span<const double> X, std::span<double> Y, double beta, double alpha,
                   double nStd, double flag) {
  int64_t n = 0;
  double s = 0, ss = 0;
  for (size_t i = 0; i < X.size(); ++i) {
    if (Y[i] == flag) continue;
    const double r = Y[i] - X[i] * beta - alpha;
    ++n;
    s += r;
    ss += r * r;
  }
  if (n < 2) return 0;
  const double nd = static_cast<double>(n);
  // This is the sample standard deviation of the residuals, dividing by n − 1.
  const double sd = std::sqrt((ss - (1 / nd) * s * s) / (nd - 1));
  // Centres exactly on the line leave no spread; rejecting every point for
  // |r| >= 0 would throw away a perfect fit.
  if (sd == 0) return 0;
  const double limit = nStd * sd;
  int64_t flagged = 0;
  // Points flagged in this pass lie behind i, so "usable now" is "usable at
  // the start of the pass" and r is recomputed to the same value.
  for (size_t i = 0; i < X.size(); ++i) {
    if (Y[i] == flag) continue;
    const double r = Y[i] - X[i] * beta - alpha;
    // The comparison is >=, so a residual exactly at the limit is rejected.
    if (std::fabs(r) >= limit) {
      Y[i] = flag;
      ++flagged;
    }
  }
  return flagged;
}

LineFit IterativeFit(const ImgProcessor& proc, std::span<const double> X, std::span<double> Y,
                     double nStd, double flag) {
  LineFit fit = FitLine(X, Y, flag);
  int64_t flagged = FilterPass(X, Y, fit.beta, fit.alpha, nStd, flag);
  // With FilterSteps 3 there are at most four fits and four filter passes, stopping early once a
  // pass flags nothing. The fit returned is from before the last pass's flags.
  for (int64_t step = 0; step < proc.Cfg.FilterSteps && flagged > 0; ++step) {
    fit = FitLine(X, Y, flag);
    flagged = FilterPass(X, Y, fit.beta, fit.alpha, nStd, flag);
  }
  return fit;
}

}  // namespace

std::pair<std::vector<double>, std::vector<double>> centerOfMassBetweenEdges(
    const ImgProcessor& proc, const Uint16Grid& Iraw, double flag) {
  const int64_t rows = proc.Cfg.HeightPxDet;
  const int64_t cols = proc.Cfg.WidthPxDet;
  const uint16_t thresh = proc.IthreshInt;
  std::vector<double> colMid(static_cast<size_t>(rows));
  std::vector<double> rowMid(static_cast<size_t>(rows));
  for (int64_t i = 0; i < rows; ++i) {
    const uint16_t* v = Iraw[i];
    int64_t b = 0, c = 0, w = 0, bF = 0, bR = 0;
    // b moves to the last bright pixel before a drop, and c to the first bright pixel after a
    // rise. Ties in width go to the later span because the test is >=. For example, bright 0..2,
    // dark 3..5 and bright at 6 give b 2, c 6, width 4, and the span 2..6 includes both edge
    // pixels.
    for (int64_t j = 0; j + 1 < cols; ++j) {
      if (v[j] > thresh && v[j + 1] <= thresh) b = j;
      if (v[j] <= thresh && v[j + 1] > thresh) c = j + 1;
      if (c - b >= w) {
        w = c - b;
        bF = b;
        bR = c;
      }
    }
    // The width is compared in pixels against PxGapMin and PxGapMax.
    if (w < proc.PxGapMin || w > proc.PxGapMax) {
      colMid[static_cast<size_t>(i)] = flag;
    } else {
      double weighted = 0, mass = 0;
      for (int64_t k = bF; k <= bR; ++k) {
        // Each pixel's weight is looked up in MassTable by its raw sample value.
        const double weight = proc.MassTable[v[k]];
        weighted += weight * proc.Xd[static_cast<size_t>(k)];
        mass += weight;
      }
      colMid[static_cast<size_t>(i)] = weighted / mass;
    }
    // Row positions are never flagged; only colMid carries flags.
    rowMid[static_cast<size_t>(i)] = proc.Yd[static_cast<size_t>(i)];
  }
  return {std::move(colMid), std::move(rowMid)};
}

std::pair<double, double> linearRegression(std::span<const double> X, std::span<const double> Y,
                                           double flag) {
  const LineFit fit = FitLine(X, Y, flag);
  return {fit.beta, fit.alpha};
}

void filterData(std::span<const double> X, std::span<double> Y, double beta, double alpha,
                double nStd, double flag) {
  FilterPass(X, Y, beta, alpha, nStd, flag);
}

std::pair<double, double> iterativeRegression(const ImgProcessor& proc, std::span<const double> X,
                                              std::span<double> Y, double nStd, double flag) {
  const LineFit fit = IterativeFit(proc, X, Y, nStd, flag);
  return {fit.beta, fit.alpha};
}

AxisFit FindCoreAxis(const ImgProcessor& proc, const Uint16Grid& Iraw) {
  AxisFit result;
  LineFit fit{kAxisFlag, kAxisFlag, 0};
  // A grid of the wrong size is never fitted, so fit stays flagged with n 0 and Found is false.
  if (Iraw.rows() == proc.Cfg.HeightPxDet && Iraw.cols() == proc.Cfg.WidthPxDet) {
    auto [colMid, rowMid] = centerOfMassBetweenEdges(proc, Iraw, kAxisFlag);
    // This fits column against row, so beta is the change in x per unit y. colMid is filtered in
    // place.
    fit = IterativeFit(proc, rowMid, colMid, 2, kAxisFlag);
  }
  double theta = std::atan(fit.beta) * kRadToDeg;
  // The offset is the fitted column at Yc minus Xc, divided by ProjMult.
  const double offset = (fit.alpha + fit.beta * proc.Yc - proc.Xc) / proc.ProjMult;
  if (theta > proc.Cfg.MaxTheta) {
    theta = proc.Cfg.MaxTheta;
  } else if (theta < -proc.Cfg.MaxTheta) {
    theta = -proc.Cfg.MaxTheta;
  }
  result.AngleDeg = theta;
  result.Offset = offset;
  // Found requires at least two usable points in the last fit; the angle and offset are set either
  // way.
  result.Found = fit.n >= 2;
  return result;
}

}  // namespace densora
