#include "core/thickness_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/core_messages.h"
#include "processor_fixture.h"

namespace densora {
namespace {

using testing_fixture::SmallConfig;
using testing_fixture::SmallSettings;

ImgProcessor Ready(Configuration cfg, double diameter = 4, const char* type = "") {
  ImgProcessor p = SmallSettings(diameter, type);
  EXPECT_TRUE(p.Initialize(cfg).ok());
  return p;
}

// The small configuration puts the centre pixel (16, 16) straight below the
// source, and its ray through the axis; the table's entry 16 is that ray.
TEST(ThicknessModelTest, RayThroughTheAxisCrossesTheDiameterOrTheRadius) {
  struct Case {
    const char* type;
    double chord;
  } cases[] = {{"", 4}, {"HR", 2}, {"hr", 4}, {"HR ", 4}};
  for (const Case& c : cases) {
    const ImgProcessor p = Ready(SmallConfig(), 4, c.type);
    StatusOr<TModel> t = newTModel(p, 0, 0);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->Cos0, 1);
    EXPECT_EQ(t->Sin0, 0);
    EXPECT_EQ(t->XrMin, 4.25);
    EXPECT_EQ(t->XrMax, 12.25);
    ASSERT_EQ(t->Txz2Table.size(), 33u);
    EXPECT_EQ(t->Txz2Table[16], c.chord * c.chord) << c.type;

    StatusOr<Float64Grid> grid = CalculateTModel(p, 0, 0);
    ASSERT_TRUE(grid.ok());
    EXPECT_EQ((*grid)[16][16], c.chord) << c.type;
    // Row 0 lies 8 cm from the source's row: the path is stretched.
    EXPECT_DOUBLE_EQ((*grid)[0][16], c.chord * std::sqrt(1 + 64.0 / 1024)) << c.type;
    EXPECT_EQ((*grid)[16][0], 0) << "outside the core, " << c.type;
  }
}

TEST(ThicknessModelTest, RowsMatchTheGrid) {
  const ImgProcessor p = Ready(SmallConfig(), 4, "HR");
  StatusOr<TModel> t = newTModel(p, 7, 0.3);
  StatusOr<Float64Grid> grid = CalculateTModel(p, 7, 0.3);
  ASSERT_TRUE(t.ok() && grid.ok());
  std::vector<double> row(33);
  for (int64_t i = 0; i < 33; ++i) {
    ThicknessRow(p, *t, i, row.data());
    EXPECT_TRUE(std::equal(row.begin(), row.end(), (*grid)[i])) << i;
  }
}

// A cross-section model with the source at (0, 10), the detector at z = 0
// and a one-entry table for the ray that lands at x = dx.
TModel CrossSection(double xra, double zra, double r, double dx, const char* type) {
  TModel t;
  t.CoreType = type;
  t.R = r;
  t.Xra = xra;
  t.Zra = zra;
  t.Xrs = 0;
  t.Zrs = 10;
  t.DelZr = -10;
  t.DelZr2 = 100;
  t.C = (t.Xrs * t.Xrs - 2 * t.Xrs * t.Xra + t.Xra * t.Xra) +
        (t.Zrs * t.Zrs - 2 * t.Zrs * t.Zra + t.Zra * t.Zra - t.R * t.R);
  t.XrStep = 1;
  t.XrMin = dx;
  t.XrMax = dx;
  EXPECT_TRUE(t.CalculateTxz2Table(10).ok());
  EXPECT_EQ(t.Txz2Table.size(), 1u);
  return t;
}

// Independent geometry: the ray as (x, z) = (u dx, 10 - 10 u), cut by the
// circle, and for the half-round core also by the face z <= zra.
double ExpectedChord(double xra, double zra, double r, double dx, bool halfRound) {
  const double e = 10 - zra;
  const double qa = dx * dx + 100, qb = -2 * dx * xra - 20 * e, qc = xra * xra + e * e - r * r;
  const double disc = qb * qb - 4 * qa * qc;
  if (disc <= 0) return 0;
  double u1 = (-qb - std::sqrt(disc)) / (2 * qa), u2 = (-qb + std::sqrt(disc)) / (2 * qa);
  if (halfRound) u1 = std::max(u1, e / 10);
  return std::max(0.0, u2 - u1) * std::sqrt(dx * dx + 100);
}

TEST(ThicknessModelTest, ChordBranches) {
  struct Case {
    const char* name;
    double xra, dx;
    bool fullHits, halfHits;  // whether each model has a positive chord
  } cases[] = {
      {"through the axis", 0, 0, true, true},
      {"beside the axis", 0.6, 0, true, true},
      {"enters below the face", 3, 3.9, true, true},
      {"wholly above the face", 20, 48.78, true, false},
      {"touches (D = 0)", 1, 0, false, false},
      {"misses", 5, 0, false, false},
  };
  for (const Case& c : cases) {
    for (bool hr : {false, true}) {
      const TModel t = CrossSection(c.xra, 5, 1, c.dx, hr ? "HR" : "");
      const double chord = std::sqrt(t.Txz2Table[0]);
      EXPECT_NEAR(chord, ExpectedChord(c.xra, 5, 1, c.dx, hr), 1e-9) << c.name << " hr " << hr;
      EXPECT_EQ(chord > 0, hr ? c.halfHits : c.fullHits) << c.name << " hr " << hr;
    }
  }
  // Below the face the half-round chord is the whole chord.
  EXPECT_EQ(CrossSection(3, 5, 1, 3.9, "HR").Txz2Table, CrossSection(3, 5, 1, 3.9, "").Txz2Table);
  // Exact values where the arithmetic is exact.
  EXPECT_EQ(CrossSection(0, 5, 1, 0, "").Txz2Table[0], 4);
  EXPECT_EQ(CrossSection(0, 5, 1, 0, "HR").Txz2Table[0], 1);
}

TEST(ThicknessModelTest, TableEdgesInARow) {
  ImgProcessor p;
  p.Cfg.WidthPxDet = 7;
  p.Xd = {0.5, 0.75, 1.0, 1.49, 1.5, 1.99, 2.0};
  p.Yd = {3};
  TModel t;
  t.Cos0 = 1;
  t.Sin0 = 0;
  t.XrMin = 1;
  t.XrStep = 0.5;
  t.Xrs = 1.25;
  t.Yrs = 3;  // y' = Y: the row of the source, no stretch
  t.DelZr2 = 100;
  t.Txz2Table = {4, 9};
  std::vector<double> row(7);
  ThicknessRow(p, t, 0, row.data());
  // q = -1 is out; -1 < q < 0 takes entry 0; q = n is out.
  EXPECT_EQ(row, (std::vector<double>{0, 2, 2, 2, 3, 3, 0}));
}

TEST(ThicknessModelTest, TablesThatCannotBeMadeAreRefused) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double srcHeight, cmPerPx, diameter, theta;
  } cases[] = {
      {"source level with the core top", 16, 0.5, 4, 0},
      {"source just above the core top", 16.001, 0.5, 4, 0},
      {"negative diameter", 32, 0.5, -4, 0},
      {"negative pixel size", 32, -0.5, 4, 0},
      {"angle not a number", 32, 0.5, 4, kNaN},
  };
  for (const Case& c : cases) {
    Configuration cfg = SmallConfig();
    cfg.SrcHeight = c.srcHeight;
    cfg.CmPerPx = c.cmPerPx;
    const ImgProcessor p = Ready(cfg, c.diameter);
    StatusOr<TModel> t = newTModel(p, c.theta, 0);
    EXPECT_EQ(t.status().message(), kMsgThicknessModel) << c.name;
    StatusOr<Float64Grid> grid = CalculateTModel(p, c.theta, 0);
    EXPECT_EQ(grid.status().message(), kMsgThicknessModel) << c.name;
  }
}

TEST(ThicknessModelTest, EmptyTableGivesZeroThickness) {
  // A slightly negative diameter: the size quotient is -1.27, so no entry.
  const ImgProcessor p = Ready(SmallConfig(), -0.2);
  StatusOr<TModel> t = newTModel(p, 0, 0);
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE(t->Txz2Table.empty());
  StatusOr<Float64Grid> grid = CalculateTModel(p, 0, 0);
  ASSERT_TRUE(grid.ok());
  EXPECT_TRUE(
      std::all_of(grid->data(), grid->data() + grid->size(), [](double v) { return v == 0; }));
}

}  // namespace
}  // namespace densora
