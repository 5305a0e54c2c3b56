/*
 * Checks the per-pixel output mapping and the whole-image entry points. PrimaryCalcsRow looks up
 * the raw value's attenuation and multiplies it by Tref / t once t reaches Tmin. It places the
 * result in the window Omin..Omax as a fraction f, clamped to 0..1, and outputs IcontTable[f /
 * Lstep], with the index truncated. Pixels with t below Tedge become 0. The Iscale mask gives 0
 * for black and ImaxOutInt for white. ProcessRaw must equal CalculateTModel followed by
 * PrimaryCalcs.
 */
#include "core/primary_calcs.h"

#include <gtest/gtest.h>

#include "core/core_messages.h"
#include "core/thickness_model.h"
#include "processor_fixture.h"

namespace densora {
namespace {

// Attenuations 2, 1, 0.5, 0 for raw 0..3; window 0..2 in steps of 0.25 so
// that every window position is exact; contrast entries 100..500.
ImgProcessor PixelProcessor(double tmin, double omin = 0, double omax = 2) {
  ImgProcessor p;
  p.Cfg.HeightPxDet = 1;
  p.Cfg.WidthPxDet = 1;
  p.Cfg.Tmin = tmin;
  p.Cfg.Tedge = 0.25;
  p.MurhotTable = {2, 1, 0.5, 0};
  p.Tref = 1;
  p.Omin = omin;
  p.Omax = omax;
  p.Lstep = 0.25;
  p.IcontTable = {100, 200, 300, 400, 500};
  p.ImaxOutInt = 65535;
  p.Iscale = Uint16Grid(1, 1, 1);
  return p;
}

uint16_t Pixel(ImgProcessor p, uint16_t raw, double t, uint16_t mask = 1) {
  p.Iscale[0][0] = mask;
  // Starts at 7 so that a pixel the row pass never writes would stand out.
  uint16_t out = 7;
  PrimaryCalcsRow(p, 0, &raw, &t, &out);
  return out;
}

TEST(PrimaryCalcsTest, PixelSteps) {
  struct Case {
    const char* name;
    double tmin;
    uint16_t raw;
    double t;
    uint16_t mask, want;
  } cases[] = {
      {"below Tmin: unscaled", 0.5, 1, 0, 1, 300},
      {"at Tmin: scaled", 0.5, 1, 0.5, 1, 500},
      {"thick pixel scaled down", 0.5, 2, 2, 1, 100},  // f = 0.125: entry 0
      {"clamped at the dark end", 0.5, 0, 0.6, 1, 500},
      {"zero attenuation", 0.5, 3, 1, 1, 100},
      {"mask black", 0.5, 1, 0, 0, 0},
      {"mask white outside the core", 0.5, 1, 0, 2, 65535},
      {"mask white on the rim is black", 0.5, 1, 0.2, 2, 0},
      {"rim blanked", 0.5, 1, 0.2, 1, 0},
      {"thickness equal to Tedge kept", 0.5, 1, 0.25, 1, 300},
      {"Tmin 0: zero thickness divides to infinity", 0, 1, 0, 1, 500},
      {"Tmin 0: 0 * infinity selects entry 0", 0, 3, 0, 1, 100},
  };
  for (const Case& c : cases) {
    // Worked case: raw 1 has attenuation 1. At t 0.5 it is scaled by 1 / 0.5 to 2, so f = 1, index
    // 4 and output 500. At t 0, below Tmin, it stays 1, so f = 0.5, index 2 and output 300.
    EXPECT_EQ(Pixel(PixelProcessor(c.tmin), c.raw, c.t, c.mask), c.want) << c.name;
  }
}

TEST(PrimaryCalcsTest, EmptyWindow) {
  const ImgProcessor p = PixelProcessor(5, 1, 1);  // Omin = Omax = 1, nothing scaled
  EXPECT_EQ(Pixel(p, 0, 0), 500);                  // above: f = 1
  EXPECT_EQ(Pixel(p, 2, 0), 100);                  // below: f = 0
  // Omin = Omax makes f = 0/0, NaN, which selects entry 0.
  EXPECT_EQ(Pixel(p, 1, 0), 100);                  // equal: NaN, entry 0
}

TEST(PrimaryCalcsTest, WindowEndsSelectFirstAndLastEntry) {
  ImgProcessor p = PixelProcessor(5);
  p.Lstep = 0.001;
  p.IcontTable.assign(1001, 0);
  p.IcontTable[0] = 11;
  p.IcontTable[1000] = 22;
  // Attenuation 0 gives f = 0 and attenuation 2 gives f = 1: entries 0 and 1000.
  EXPECT_EQ(Pixel(p, 3, 0), 11);  // f exactly 0
  EXPECT_EQ(Pixel(p, 0, 0), 22);  // f exactly 1
}

TEST(PrimaryCalcsTest, ProcessRawEqualsGridPath) {
  using testing_fixture::SmallConfig;
  using testing_fixture::SmallSettings;
  Configuration cfg = SmallConfig();
  cfg.BorderPx = 1;
  cfg.ScaleWidth = 1;
  cfg.Motion = 2;
  cfg.RoiWidth = 1;
  cfg.Tedge = 1;
  for (const char* type : {"", "HR"}) {
    ImgProcessor p = SmallSettings(4, type);
    ASSERT_TRUE(p.Initialize(cfg).ok());
    Uint16Grid raw(33, 33);
    for (int64_t i = 0; i < 33; ++i) {
      for (int64_t j = 0; j < 33; ++j)
        raw[i][j] = static_cast<uint16_t>((i * 7919 + j * 104729) % 65536);
    }
    StatusOr<Float64Grid> tmodel = CalculateTModel(p, 4, 0.2);
    ASSERT_TRUE(tmodel.ok());
    const Uint16Grid want = PrimaryCalcs(p, raw, *tmodel);
    StatusOr<Uint16Grid> got = ProcessRaw(p, raw, 4, 0.2);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, want) << type;
  }
}

TEST(PrimaryCalcsTest, ProcessRawRefusals) {
  using testing_fixture::SmallConfig;
  using testing_fixture::SmallSettings;
  ImgProcessor p = SmallSettings();
  Configuration cfg = SmallConfig();
  cfg.SrcHeight = 16;  // level with the core top
  ASSERT_TRUE(p.Initialize(cfg).ok());
  // A source level with the core top makes the thickness model fail before any pixel work; a 33 ×
  // 32 image is refused for its size.
  EXPECT_EQ(ProcessRaw(p, Uint16Grid(33, 33), 0, 0).status().message(), kMsgThicknessModel);
  EXPECT_EQ(ProcessRaw(p, Uint16Grid(33, 32), 0, 0).status().message(), kMsgImageSize);
}

}  // namespace
}  // namespace densora
