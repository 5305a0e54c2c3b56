/*
 * Checks the axis-finding steps on hand-built ImgProcessor values, without Initialize.
 * centerOfMassBetweenEdges gives, per row, the mass-weighted column centre of the widest dark run.
 * linearRegression fits a line through unflagged points. filterData flags points whose residual
 * reaches a multiple of the spread. iterativeRegression alternates those two steps. FindCoreAxis
 * turns the per-row centres into an angle and an offset, and reports Found.
 */
#include "core/core_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace densora {
namespace {

// Marker for an unusable value, passed as the flag argument to every function here and compared
// against their outputs.
constexpr double kFlag = -999;

// One-row images against threshold 100; weights (255 - v) / 255.
ImgProcessor RowProcessor(int64_t cols, int64_t gapMin, int64_t gapMax) {
  ImgProcessor p;
  p.Cfg.HeightPxDet = 1;
  p.Cfg.WidthPxDet = cols;
  p.IthreshInt = 100;
  p.PxGapMin = gapMin;
  p.PxGapMax = gapMax;
  // MassTable is indexed by raw value: value 50 weighs 205/255 and 200 weighs 55/255, so the
  // bright columns included in a centre still count.
  for (int k = 0; k <= 255; ++k) p.MassTable.push_back((255.0 - k) / 255.0);
  // Column centres 0.25, 0.75, 1.25, ... half a unit apart, so every expected centre is a plain
  // weighted mean of these.
  for (int64_t j = 0; j < cols; ++j) p.Xd.push_back(static_cast<double>(j) * 0.5 + 0.25);
  p.Yd = {0.25};
  return p;
}

// Recomputes the expected centre as the mass-weighted mean of Xd over columns from..to, both
// inclusive; the ranges in the cases take in the bright column on each side of a dark run.
double CentreOver(const ImgProcessor& p, const std::vector<uint16_t>& v, int from, int to) {
  double num = 0, den = 0;
  for (int k = from; k <= to; ++k) {
    num += p.MassTable[v[k]] * p.Xd[k];
    den += p.MassTable[v[k]];
  }
  return num / den;
}

TEST(CenterOfMassTest, WidestRunBetweenEdges) {
  struct Case {
    const char* name;
    std::vector<uint16_t> row;
    int64_t gapMin, gapMax;
    int from, to;  // centre range; from < 0: flagged
  } cases[] = {
      {"run between edges", {200, 200, 50, 40, 200, 200}, 1, 10, 1, 4},
      {"row starting dark", {50, 40, 200, 200}, 1, 10, 0, 2},
      {"threshold is dark", {200, 100, 200}, 1, 10, 0, 2},
      {"equal runs: the right one", {200, 50, 200, 200, 50, 200}, 1, 10, 3, 5},
      {"wider run wins", {200, 50, 50, 200, 50, 200}, 1, 10, 0, 3},
      {"width exactly PxGapMin", {200, 50, 200}, 2, 10, 0, 2},
      {"width exactly PxGapMax", {200, 50, 200}, 0, 2, 0, 2},
      {"width below PxGapMin", {200, 50, 200}, 3, 10, -1, -1},
      {"width above PxGapMax", {200, 50, 200}, 0, 1, -1, -1},
      {"run to the last column never counts", {200, 200, 50, 50}, 1, 10, -1, -1},
      {"all bright", {200, 200, 200}, 1, 10, -1, -1},
      {"all dark", {50, 50, 50}, 1, 10, -1, -1},
      {"all bright, zero accepted: column 0", {200, 200, 200}, 0, 10, 0, 0},
      {"one column", {50}, 0, 0, 0, 0},
  };
  // The cases show that a value equal to IthreshInt counts as dark, that a tie goes to the
  // right-hand run, and that a lone dark column between bright ones has width 2 for the
  // PxGapMin/PxGapMax bounds.
  for (const Case& c : cases) {
    const ImgProcessor p = RowProcessor(static_cast<int64_t>(c.row.size()), c.gapMin, c.gapMax);
    Uint16Grid img(1, static_cast<int64_t>(c.row.size()));
    std::copy(c.row.begin(), c.row.end(), img[0]);
    auto [colMid, rowMid] = centerOfMassBetweenEdges(p, img, kFlag);
    ASSERT_EQ(colMid.size(), 1u);
    // The row centre is Yd[0] even for rows whose column centre is flagged.
    EXPECT_EQ(rowMid[0], 0.25) << c.name;
    const double want = c.from < 0 ? kFlag : CentreOver(p, c.row, c.from, c.to);
    EXPECT_EQ(colMid[0], want) << c.name;
  }
}

// Fewer than two usable points give the flag for both slope and intercept. NaN is not the flag, so
// it enters the sums and spoils both results.
TEST(LinearRegressionTest, FitsUsablePointsOnly) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> x = {0, 1, 2, 3, 4};
  struct Case {
    const char* name;
    std::vector<double> y;
    double beta, alpha;  // NaN: expect NaN
  } cases[] = {
      {"exact line", {1, 3, 5, 7, 9}, 2, 1},
      {"flagged point ignored", {1, 3, kFlag, 7, 9}, 2, 1},
      {"two points", {kFlag, 3, kFlag, 7, kFlag}, 2, 1},
      {"one point", {kFlag, 3, kFlag, kFlag, kFlag}, kFlag, kFlag},
      {"no point", {kFlag, kFlag, kFlag, kFlag, kFlag}, kFlag, kFlag},
      {"NaN is usable", {1, kNaN, 5, 7, 9}, kNaN, kNaN},
  };
  for (const Case& c : cases) {
    auto [beta, alpha] = linearRegression(x, c.y, kFlag);
    if (std::isnan(c.beta)) {
      EXPECT_TRUE(std::isnan(beta) && std::isnan(alpha)) << c.name;
    } else {
      EXPECT_EQ(beta, c.beta) << c.name;
      EXPECT_EQ(alpha, c.alpha) << c.name;
    }
  }
}

TEST(FilterDataTest, FlagsPointsAtOrBeyondTwoDeviations) {
  std::vector<double> x, y;
  for (int i = 0; i < 10; ++i) {
    x.push_back(i);
    y.push_back(2.0 * i + 1);
  }
  y[5] += 10;    // residual 10; sd = sqrt((100 - 10) / 9) = sqrt(10)
  y[7] = kFlag;  // stays flagged, not counted
  // Tests against the line y = 2x + 1, given as slope 2 and intercept 1, with the cut at 2
  // deviations.
  filterData(x, y, 2, 1, 2, kFlag);
  for (int i = 0; i < 10; ++i) {
    const bool flagged = y[i] == kFlag;
    // The on-line points have residual 0, far inside the cut, so only the outlier and the
    // already-flagged point end up flagged.
    EXPECT_EQ(flagged, i == 5 || i == 7) << i;
  }
}

TEST(FilterDataTest, FewerThanTwoPointsChangeNothing) {
  std::vector<double> x = {0, 1, 2};
  std::vector<double> y = {kFlag, 50, kFlag};
  // With a single usable point no spread is formed, so 50 stays although it is far off the line y
  // = 0.
  filterData(x, y, 0, 0, 2, kFlag);
  EXPECT_EQ(y, (std::vector<double>{kFlag, 50, kFlag}));
}

TEST(FilterDataTest, APerfectFitKeepsEveryPoint) {
  // Residuals all exactly 0 leave no spread; none of the points is an outlier.
  std::vector<double> x = {0, 1};
  std::vector<double> y = {1, 3};
  filterData(x, y, 2, 1, 2, kFlag);
  EXPECT_EQ(y, (std::vector<double>{1, 3}));
}

// iterativeRegression writes its flags into y in place, so each run starts from a fresh copy of
// noisy.
TEST(IterativeRegressionTest, RejectsOutliersOverTheSteps) {
  std::vector<double> x, clean;
  for (int i = 0; i < 20; ++i) {
    x.push_back(i);
    // Small alternating scatter about y = 0.5 x + 3.
    clean.push_back(0.5 * i + 3 + ((i % 2) ? 0.01 : -0.01));
  }
  std::vector<double> noisy = clean;
  // A +6 outlier at x = 4, far beyond the ±0.01 scatter.
  noisy[4] += 6;
  ImgProcessor p;

  p.Cfg.FilterSteps = 0;  // one fit, with the outlier in it
  std::vector<double> y = noisy;
  auto [beta0, alpha0] = iterativeRegression(p, x, y, 2, kFlag);
  // With zero filter steps, the result is exactly one unfiltered fit.
  EXPECT_EQ(std::make_pair(beta0, alpha0), linearRegression(x, noisy, kFlag));
  EXPECT_EQ(y[4], kFlag);  // the filter after the last fit still marks it

  p.Cfg.FilterSteps = 2;
  y = noisy;
  // With two steps, the outlier is flagged before a refit, so the line comes back close to y =
  // 0.5x + 3.
  auto [beta, alpha] = iterativeRegression(p, x, y, 2, kFlag);
  EXPECT_NEAR(beta, 0.5, 1e-3);
  EXPECT_NEAR(alpha, 3, 1e-2);
}

// Two usable points fit exactly; zero residuals flag nothing, so every step refits the same line.
TEST(IterativeRegressionTest, TwoExactPointsKeepTheirLine) {
  ImgProcessor p;
  p.Cfg.FilterSteps = 3;
  std::vector<double> x = {0, 1, 2};
  std::vector<double> y = {1, kFlag, 5};
  auto [beta, alpha] = iterativeRegression(p, x, y, 2, kFlag);
  EXPECT_EQ(beta, 2);
  EXPECT_EQ(alpha, 1);
}

// An 8-column image with a two-column dark band stepping right every 4 rows.
struct AxisImage {
  ImgProcessor p;
  Uint16Grid img;
};

AxisImage VerticalBand(int64_t rows, int64_t bandStart, double maxTheta) {
  AxisImage a;
  ImgProcessor& p = a.p;
  p.Cfg.HeightPxDet = rows;
  p.Cfg.WidthPxDet = 8;
  p.Cfg.MaxTheta = maxTheta;
  p.Cfg.FilterSteps = 1;
  p.IthreshInt = 100;
  p.PxGapMin = 2;
  p.PxGapMax = 4;
  // Unit weights make each row centre the plain mean of Xd over the run and its bright neighbours.
  p.MassTable.assign(256, 1.0);
  for (int64_t j = 0; j < 8; ++j) p.Xd.push_back(static_cast<double>(j) + 0.5);
  for (int64_t i = 0; i < rows; ++i) p.Yd.push_back(static_cast<double>(i) + 0.5);
  // Xc, Yc and ProjMult turn the fitted line into Offset: (column at Yc − Xc) / ProjMult, as the
  // fallback case shows.
  p.Xc = 4;
  p.Yc = static_cast<double>(rows) / 2;
  p.ProjMult = 2;
  a.img = Uint16Grid(rows, 8, 200);
  for (int64_t i = 0; i < rows; ++i) {
    // A band drifting one column every 4 rows: slope 0.25.
    const int64_t start = bandStart + i / 4;
    // Band columns outside the 8-column image are left bright.
    if (start >= 0 && start + 1 < 8) a.img[i][start] = a.img[i][start + 1] = 50;
  }
  return a;
}

TEST(FindCoreAxisTest, AngleOffsetAndClamp) {
  AxisImage a = VerticalBand(8, 2, 45);
  AxisFit fit = FindCoreAxis(a.p, a.img);
  EXPECT_TRUE(fit.Found);
  // Centres 3 (rows 0-3) and 4 (rows 4-7): least-squares slope 8 / 42, about 10.8 degrees.
  EXPECT_GT(fit.AngleDeg, 10);
  EXPECT_LT(fit.AngleDeg, 15);

  // The unclamped angle of about 10.8 degrees is cut to MaxTheta, and the fit still counts as
  // Found.
  a.p.Cfg.MaxTheta = 5;
  fit = FindCoreAxis(a.p, a.img);
  EXPECT_EQ(fit.AngleDeg, 5);
  EXPECT_TRUE(fit.Found);
}

TEST(FindCoreAxisTest, NoUsableRowReportsNotFoundWithTheFallbackNumbers) {
  AxisImage a = VerticalBand(6, 2, 10);
  // With no row centre, slope and intercept fall back to −999. atan(−999) is about −89.94 degrees,
  // which is clamped to −MaxTheta = −10.
  a.img = Uint16Grid(6, 8, 200);  // no dark run anywhere
  AxisFit fit = FindCoreAxis(a.p, a.img);
  EXPECT_FALSE(fit.Found);
  EXPECT_EQ(fit.AngleDeg, -10);
  EXPECT_EQ(fit.Offset, (-999 - 999 * a.p.Yc - a.p.Xc) / a.p.ProjMult);

  a.p.Cfg.MaxTheta = 90;
  fit = FindCoreAxis(a.p, a.img);
  // With MaxTheta 90 the clamp no longer applies, and the raw atan of the fallback slope appears.
  EXPECT_EQ(fit.AngleDeg, std::atan(-999.0) * 57.29577951308232);
}

TEST(FindCoreAxisTest, WrongImageSizeIsNotFound) {
  AxisImage a = VerticalBand(6, 2, 10);
  // Five rows against a configured six rows.
  EXPECT_FALSE(FindCoreAxis(a.p, Uint16Grid(5, 8, 200)).Found);
}

}  // namespace
}  // namespace densora
