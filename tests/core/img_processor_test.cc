/*
 * Checks ImgProcessor::Initialize, starting from the SmallConfig and SmallSettings fixtures. It
 * checks geometry first, then detector sizes, then the pixel count, and returns the first failing
 * message. On success it derives the projection factor, pixel coordinates, raw value tables,
 * thresholds and reference thickness. A refusal leaves only Cfg, and Lstep at 0.001, with empty
 * tables.
 */
#include "core/img_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/core_messages.h"
#include "processor_fixture.h"

namespace densora {
namespace {

using testing_fixture::SmallConfig;
using testing_fixture::SmallSettings;

TEST(InitializeTest, RefusesGeometryAndDetectorInOrder) {
  struct Case {
    const char* name;
    // Each case edits the configuration or the processor settings before Initialize.
    void (*change)(Configuration&, ImgProcessor&);
    const char* want;
  } cases[] = {
      {"source at 0", [](Configuration& c, ImgProcessor&) { c.SrcHeight = 0; },
       kMsgInvalidGeometry},
      {"no diameter", [](Configuration&, ImgProcessor& p) { p.CoreDiameter = 0; },
       kMsgInvalidGeometry},
      {"source below core top", [](Configuration& c, ImgProcessor&) { c.SrcHeight = 15.9; },
       kMsgInvalidGeometry},
      {"geometry before detector",
       [](Configuration& c, ImgProcessor&) {
         // Both geometry and detector are invalid; the geometry message is the one returned.
         c.SrcHeight = 0;
         c.HeightPxDet = 0;
       },
       kMsgInvalidGeometry},
      {"no rows", [](Configuration& c, ImgProcessor&) { c.HeightPxDet = 0; }, kMsgInvalidDetector},
      {"no columns", [](Configuration& c, ImgProcessor&) { c.WidthPxDet = 0; },
       kMsgInvalidDetector},
      {"no pixel size", [](Configuration& c, ImgProcessor&) { c.CmPerPx = 0; },
       kMsgInvalidDetector},
      {"negative bits", [](Configuration& c, ImgProcessor&) { c.Bits = -1; }, kMsgInvalidDetector},
      {"negative rows", [](Configuration& c, ImgProcessor&) { c.HeightPxDet = -3; },
       kMsgInvalidDetector},
      {"negative columns", [](Configuration& c, ImgProcessor&) { c.WidthPxDet = -3; },
       kMsgInvalidDetector},
      {"negative size after geometry",
       [](Configuration& c, ImgProcessor&) {
         c.WidthPxDet = -3;
         c.SrcHeight = 0;
       },
       kMsgInvalidGeometry},
      {"more than 2^31 pixels",
       [](Configuration& c, ImgProcessor&) {
         // 65536 × 32769 is just over 2^31, since 65536 × 32768 = 2^31.
         c.HeightPxDet = 65536;
         c.WidthPxDet = 32769;
       },
       kMsgNoMemory},
      {"pixel count overflows",
       [](Configuration& c, ImgProcessor&) {
         // The product overflows int64 and is still reported as out of memory.
         c.HeightPxDet = std::numeric_limits<int64_t>::max();
         c.WidthPxDet = 4;
       },
       kMsgNoMemory},
  };
  for (const Case& c : cases) {
    Configuration cfg = SmallConfig();
    ImgProcessor p = SmallSettings();
    c.change(cfg, p);
    const Status s = p.Initialize(cfg);
    EXPECT_EQ(s.message(), c.want) << c.name;
    // A failed set-up leaves Cfg and Lstep only.
    EXPECT_EQ(p.Lstep, 0.001) << c.name;
    EXPECT_EQ(p.Cfg, cfg) << c.name;
    EXPECT_TRUE(p.MurhotTable.empty() && p.Iscale.empty()) << c.name;
  }
}

TEST(InitializeTest, AcceptsSourceLevelWithCoreTopAndNegativeValues) {
  Configuration cfg = SmallConfig();
  cfg.SrcHeight = 16;  // CoreHeight 12 + CoreDiameter 4
  ImgProcessor p = SmallSettings();
  ASSERT_TRUE(p.Initialize(cfg).ok());
  // ProjMult = SrcHeight / (SrcHeight − CoreHeight − CoreDiameter/2) = 16 / (16 − 12 − 2) = 8.
  EXPECT_EQ(p.ProjMult, 16.0 / 2);

  cfg = SmallConfig();
  cfg.CmPerPx = -0.5;  // only zero is refused
  ImgProcessor negative = SmallSettings(-4);
  EXPECT_TRUE(negative.Initialize(cfg).ok());
}

TEST(InitializeTest, DerivedValuesOfTheWorkedExample) {
  Configuration cfg = SmallConfig();
  cfg.SrcHeight = 30;
  cfg.CoreHeight = 8;
  cfg.HeightPxDet = 3;
  cfg.WidthPxDet = 2;
  cfg.GapMinFrac = 0.5;
  cfg.GapMaxFrac = 1.5;
  ImgProcessor p = SmallSettings(4);
  p.IlowFrac = 0;
  p.IhighFrac = 1;
  ASSERT_TRUE(p.Initialize(cfg).ok());
  // ProjMult = 30 / (30 − 8 − 2) = 1.5.
  EXPECT_EQ(p.ProjMult, 1.5);
  EXPECT_EQ(p.PxGapMin, 6);
  EXPECT_EQ(p.PxGapMax, 18);
  // Yc and Xc are the means of the pixel centres Yd and Xd.
  EXPECT_EQ(p.Yd, (std::vector<double>{0.25, 0.75, 1.25}));
  EXPECT_EQ(p.Xd, (std::vector<double>{0.25, 0.75}));
  EXPECT_EQ(p.Yc, 0.75);
  EXPECT_EQ(p.Xc, 0.5);
  EXPECT_EQ(p.ImaxOutFlt, 65535);
  EXPECT_EQ(p.ImaxOutInt, 65535);
  // Omin and Omax equal MurhotTable at raw 65535 and raw 0, the ends picked by IhighFrac 1 and
  // IlowFrac 0.
  EXPECT_EQ(p.Omin, 0);
  EXPECT_EQ(p.Omax, std::log(65536.0));
  EXPECT_EQ(p.Opeak, std::log(65536.0) - std::log(32768.5));
  EXPECT_EQ(p.Tref, 4);
  EXPECT_EQ(p.Lstep, 0.001);
  // 1 / Lstep + 1 contrast entries.
  EXPECT_EQ(p.IcontTable.size(), 1001u);
  EXPECT_EQ(p.Iscale.rows(), 3);
  EXPECT_EQ(p.Iscale.cols(), 2);
  EXPECT_EQ(p.IthreshInt, 58981);  // 0.9 * 65535 = 58981.5
}

TEST(InitializeTest, BitDepthSetsTheRawValueTables) {
  struct Case {
    int64_t bits;
    double imaxFlt;
    uint16_t imaxInt;
    size_t tableSize;
  } cases[] = {
      {16, 65535, 65535, 65536},      {12, 4095, 4095, 4096}, {17, 131071, 65535, 65536},
      {31, 2147483647, 65535, 65536}, {0, 0, 0, 1},           {32, 4294967295, 0, 1},
  };
  // ImaxInFlt is 2^bits − 1. ImaxInInt and the tables stop at 65535, and at 32 bits ImaxInInt
  // wraps to 0, leaving a one-entry table. MurhotTable[v] is log(ImaxInFlt + 1) − log(v + 1). At
  // 17 bits it therefore ends at log 2, not 0.
  for (const Case& c : cases) {
    Configuration cfg = SmallConfig();
    cfg.Bits = c.bits;
    cfg.Nmass = 2;
    ImgProcessor p = SmallSettings();
    ASSERT_TRUE(p.Initialize(cfg).ok()) << c.bits;
    EXPECT_EQ(p.ImaxInFlt, c.imaxFlt) << c.bits;
    EXPECT_EQ(p.ImaxInInt, c.imaxInt) << c.bits;
    ASSERT_EQ(p.MassTable.size(), c.tableSize) << c.bits;
    ASSERT_EQ(p.MurhotTable.size(), c.tableSize) << c.bits;
    EXPECT_EQ(p.MurhotTable.back(), std::log(c.imaxFlt + 1) - std::log(double(c.tableSize)))
        << c.bits;
    EXPECT_EQ(p.MurhotTable[0], std::log(c.imaxFlt + 1)) << c.bits;
    const double mass0 = std::pow(double(c.imaxInt) / c.imaxFlt, 2.0);  // NaN for 0 / 0
    if (std::isnan(mass0)) {
      EXPECT_TRUE(std::isnan(p.MassTable[0])) << c.bits;
    } else {
      EXPECT_EQ(p.MassTable[0], mass0) << c.bits;
    }
  }
}

TEST(InitializeTest, Bits16TableEnds) {
  Configuration cfg = SmallConfig();
  ImgProcessor p = SmallSettings();
  ASSERT_TRUE(p.Initialize(cfg).ok());
  EXPECT_EQ(p.MurhotTable[0], std::log(65536.0));
  EXPECT_EQ(p.MurhotTable[65535], 0);
  EXPECT_EQ(p.MassTable[0], 1);
  EXPECT_EQ(p.MassTable[65535], 0);
  // With Nmass 1, MassTable[v] = (65535 − v) / 65535.
  EXPECT_EQ(p.MassTable[32768], 32767.0 / 65535);  // Nmass 1
}

TEST(InitializeTest, ThresholdKeepsTheLow16BitsAbove16Bits) {
  Configuration cfg = SmallConfig();
  cfg.Bits = 17;
  cfg.ThreshFrac = 0.6;
  ImgProcessor p = SmallSettings();
  ASSERT_TRUE(p.Initialize(cfg).ok());
  // 0.6 × 131071 = 78642.6 is truncated to 78642, and its low 16 bits are 78642 − 65536 = 13106.
  EXPECT_EQ(p.IthreshInt, 13106);
}

TEST(InitializeTest, OnlyExactlyHRHalvesTheReferenceThickness) {
  struct Case {
    const char* type;
    double tref;
  } cases[] = {{"HR", 2}, {"hr", 4}, {"HR ", 4}, {"", 4}, {"FR", 4}};
  // Tref is the diameter 4, halved only for the exact, case-sensitive, untrimmed string "HR".
  for (const Case& c : cases) {
    ImgProcessor p = SmallSettings(4, c.type);
    ASSERT_TRUE(p.Initialize(SmallConfig()).ok());
    EXPECT_EQ(p.Tref, c.tref) << '"' << c.type << '"';
  }
}

TEST(InitializeTest, CopiesTheConfiguration) {
  Configuration cfg = SmallConfig();
  ImgProcessor p = SmallSettings();
  ASSERT_TRUE(p.Initialize(cfg).ok());
  cfg.Tmin = 99;  // a later change of the caller's record does not reach the processor
  EXPECT_EQ(p.Cfg.Tmin, 0.5);
}

}  // namespace
}  // namespace densora
