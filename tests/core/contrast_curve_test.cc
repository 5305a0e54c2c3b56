/*
 * Tests ContrastTable, which returns uint16 values that never rise. Each table here has trunc(1 /
 * step) + 1 entries, 1001 for step 0.001 whatever the window. The cases check sample values for
 * windows with the peak inside, all-black tables for degenerate windows, an empty table for a step
 * that is not positive, and that ImgProcessor::CalculateIcontTable builds its table from its own
 * Omin, Opeak, Omax, Lstep and ImaxOutFlt.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/img_processor.h"

namespace densora {
namespace {

// Fixes the step at 0.001 and the output maximum at 65535, so only the window varies.
std::vector<uint16_t> Table(double omin, double opeak, double omax) {
  return ContrastTable(omin, opeak, omax, 0.001, 65535);
}

TEST(ContrastTableTest, WindowsWithThePeakInside) {
  struct Case {
    double omax;  // Omin 0, Opeak 1
    std::vector<std::pair<int, uint16_t>> entries;
  } cases[] = {
      // p = 0.5: bent and plain terms agree.
      {2, {{0, 65535}, {1, 65534}, {250, 55937}, {500, 32767}, {750, 9597}, {999, 0}, {1000, 0}}},
      // p = 0.25: g = 0.5, u = 0.75.
      {4, {{0, 65535}, {250, 38560}, {500, 17882}, {750, 4544}, {1000, 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> t = Table(0, 1, c.omax);
    ASSERT_EQ(t.size(), 1001u);
    for (auto [k, want] : c.entries) EXPECT_EQ(t[k], want) << "Omax " << c.omax << " k " << k;
    EXPECT_TRUE(std::is_sorted(t.rbegin(), t.rend())) << "never rises, Omax " << c.omax;
  }
}

// With Omin 0, a peak at 0 gives the same table as a peak at 1.
TEST(ContrastTableTest, PeakAtTheBrightEndGivesThePlainCurve) {
  EXPECT_EQ(Table(0, 0, 2), Table(0, 1, 2));
}

TEST(ContrastTableTest, DegenerateWindowsGiveBlack) {
  struct Case {
    const char* name;
    double omin, opeak, omax;
  } cases[] = {
      {"peak at the dark end", 0, 2, 2},
      {"peak beyond the bright end", 1, 0, 2},
      {"empty window", 1, 1, 1},
      {"empty window, peak elsewhere", 1, 0.5, 1},
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> t = Table(c.omin, c.opeak, c.omax);
    ASSERT_EQ(t.size(), 1001u) << c.name;
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](uint16_t v) { return v == 0; })) << c.name;
  }
}

TEST(ContrastTableTest, PeakBeyondTheDarkEndStartsBlack) {
  const std::vector<uint16_t> t = Table(0, 3, 2);  // p = 1.5
  ASSERT_EQ(t.size(), 1001u);
  EXPECT_EQ(t[0], 0);
}

// 1 / 0.25 + 1 = 5 entries. A zero or negative step gives an empty table.
TEST(ContrastTableTest, LengthFollowsTheStep) {
  EXPECT_EQ(ContrastTable(0, 1, 2, 0.25, 65535).size(), 5u);
  EXPECT_EQ(ContrastTable(0, 1, 2, 0.3, 65535).size(), 4u);  // trunc(3.33) + 1
  EXPECT_TRUE(ContrastTable(0, 1, 2, 0, 65535).empty());     // 1 / 0 is not a size
  EXPECT_TRUE(ContrastTable(0, 1, 2, -0.5, 65535).empty());
}

TEST(ContrastTableTest, ProcessorTableComesFromItsWindow) {
  ImgProcessor p;
  p.Omin = 0;
  p.Opeak = 1;
  p.Omax = 4;
  p.Lstep = 0.001;
  p.ImaxOutFlt = 65535;
  p.CalculateIcontTable();
  EXPECT_EQ(p.IcontTable, Table(0, 1, 4));
}

}  // namespace
}  // namespace densora
