/*
 * Checks histogram construction and counting. newHistogram(bits, nbins) sets Step to 2^bits /
 * nbins with nbins zero counts. CountSamples adds each value to bin floor(value / Step); values
 * past the last bin go into it. CountSamples adds to existing counts and never indexes past Cts.
 * MergeHistograms sums bin by bin. CheckHistogramConfig refuses bad bit depths, bin counts and
 * chart sizes.
 */
#include "core/histogram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace densora {
namespace {

struct BinCase {
  int64_t bits;
  int64_t nbins;
  double step;
  uint16_t value;
  size_t bin;
};

TEST(HistogramTest, CountsEachValueInItsBin) {
  // For example, 65535 / 65.536 is 999.98, so it lands in bin 999. A 12-bit value of 5000 gives
  // 312, past bin 255, so it lands in the last bin. With bits 0, Step is 1 and every value lands
  // in the single bin.
  const BinCase cases[] = {
      {16, 256, 256, 255, 0},         {16, 256, 256, 256, 1},   {16, 256, 256, 65535, 255},
      {16, 1000, 65.536, 65535, 999}, {12, 256, 16, 5000, 255},  // above the 12-bit range: last bin
      {12, 256, 16, 4095, 255},       {0, 1, 1, 0, 0},          {0, 1, 1, 65535, 0},
      {16, 3, 65536.0 / 3, 21845, 0},  // 21845.33.. is the first boundary
      {16, 3, 65536.0 / 3, 21846, 1},
  };
  for (const BinCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "bits " << c.bits << " nbins " << c.nbins << " value " << c.value);
    Histogram h = newHistogram(c.bits, c.nbins);
    EXPECT_EQ(h.Step, c.step);
    ASSERT_EQ(h.Cts.size(), static_cast<size_t>(c.nbins));
    CountSamples(h, c.nbins, &c.value, 1);
    std::vector<double> want(c.nbins, 0.0);
    want[c.bin] = 1;
    EXPECT_EQ(h.Cts, want);
  }
}

// Large inputs take the tallying path, small ones the per-sample path; both
// must give the same counts, including an odd number of samples.
TEST(HistogramTest, LargeInputCountsLikeSampleBySample) {
  const struct {
    int64_t bits, nbins;
  } configs[] = {{16, 256}, {16, 1000}, {12, 256}, {0, 1}, {14, 3000}, {16, 7}};
  // A fixed seed keeps the random values the same on every run.
  std::mt19937 rng(7);
  // 12289 values: more than the small path handles, and odd.
  std::vector<uint16_t> values(3 * 4096 + 1);
  for (uint16_t& v : values) v = static_cast<uint16_t>(rng());
  // Places both extreme values in the data.
  values[5] = 0;
  values[6] = 65535;
  for (const auto& cfg : configs) {
    SCOPED_TRACE(testing::Message() << "bits " << cfg.bits << " nbins " << cfg.nbins);
    Histogram whole = newHistogram(cfg.bits, cfg.nbins);
    CountSamples(whole, cfg.nbins, values.data(), values.size());
    Histogram single = newHistogram(cfg.bits, cfg.nbins);
    for (uint16_t v : values) CountSamples(single, cfg.nbins, &v, 1);
    EXPECT_EQ(whole.Cts, single.Cts);
    double total = 0;
    for (double c : whole.Cts) total += c;
    // The total equals the sample count, so no sample was lost or counted twice.
    EXPECT_EQ(total, static_cast<double>(values.size()));
  }
}

TEST(HistogramTest, CountingAddsToExistingCounts) {
  Histogram h = newHistogram(16, 256);
  const std::vector<uint16_t> values(5000, 300);
  CountSamples(h, 256, values.data(), values.size());
  CountSamples(h, 256, values.data(), 10);
  // 300 / 256 = 1.17, so all 5010 samples land in bin 1.
  EXPECT_EQ(h.Cts[1], 5010);
}

// A bin count larger than the histogram must not write past its end.
TEST(HistogramTest, CountingClampsToTheHistogramLength) {
  Histogram h = newHistogram(16, 4);
  const std::vector<uint16_t> values(5000, 65535);
  // The bin count of 1000 passed to CountSamples exceeds the 4 counts held; 65535 still lands in
  // the last existing bin.
  CountSamples(h, 1000, values.data(), values.size());
  EXPECT_EQ(h.Cts, (std::vector<double>{0, 0, 0, 5000}));
}

TEST(HistogramTest, MergeAddsBinByBin) {
  Histogram a = newHistogram(16, 3);
  a.Cts = {1, 2, 3};
  Histogram b = newHistogram(16, 3);
  b.Cts = {10, 0, 30};
  Histogram shorter = newHistogram(16, 2);  // made under an older bin count
  shorter.Cts = {100, 100};
  // The shorter histogram adds only to the first two bins: 1 + 10 + 100 = 111, 2 + 0 + 100 = 102,
  // 3 + 30 = 33. An empty list gives nbins zeros.
  const Histogram merged = MergeHistograms({a, b, shorter}, 16, 3);
  EXPECT_EQ(merged.Step, 65536.0 / 3);
  EXPECT_EQ(merged.Cts, (std::vector<double>{111, 102, 33}));
  EXPECT_EQ(MergeHistograms({}, 16, 4).Cts, std::vector<double>(4, 0.0));
}

TEST(HistogramTest, ConfigurationChecks) {
  const struct {
    int64_t bits, nbins, height, width;
    bool ok;
  } cases[] = {
      {16, 256, 100, 512, true},
      {0, 1, 100, 512, true},
      {16, 256, -5, 512, true},
      {16, 256, 100, -5, true},
      {16, 0, 100, 512, false},
      {16, -1, 100, 512, false},
      {-1, 256, 100, 512, false},
      {16, 256, 0, 512, false},
      {16, 256, 100, 0, false},
      {16, kMaxHistogramBins, 1, 1, true},
      {16, kMaxHistogramBins + 1, 1, 1, false},
  };
  // Negative chart sizes pass; zero sizes, negative bits, and bin counts of 0, negative, or above
  // kMaxHistogramBins fail with one shared message.
  for (const auto& c : cases) {
    Configuration cfg;
    cfg.Bits = c.bits;
    cfg.Nbins = c.nbins;
    cfg.HeightPxHist = c.height;
    cfg.WidthPxHist = c.width;
    const Status s = CheckHistogramConfig(cfg);
    EXPECT_EQ(s.ok(), c.ok) << c.bits << " " << c.nbins << " " << c.height << " " << c.width;
    if (!s.ok()) {
      EXPECT_EQ(s.message(), "Invalid configuration values for histogram");
    }
  }
}

}  // namespace
}  // namespace densora
