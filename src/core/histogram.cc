#include "core/histogram.h"

#include <algorithm>
#include <cmath>

#include "core/conversions.h"

namespace densora {
namespace {

constexpr size_t kValueCount = size_t{1} << 16;

// Below this many samples tallying every possible value costs more than
// computing each sample's bin directly.
constexpr size_t kDirectLimit = 4096;

// Samples per tallying pass: no per-value tally can overflow 32 bits.
constexpr size_t kPassLimit = size_t{1} << 31;

// The bin of one sample, or -1 when it is not counted. The floor and the
// division are the defining arithmetic; every path goes through here.
int64_t BinOf(uint16_t v, double step, int64_t nbins) {
  const int64_t b = TruncToInt64(std::floor(static_cast<double>(v) / step));
  if (b < 0) return -1;
  return b < nbins ? b : nbins - 1;
}

}  // namespace

Histogram newHistogram(int64_t bits, int64_t nbins) {
  Histogram h;
  h.Step = std::pow(2.0, static_cast<double>(bits)) / static_cast<double>(nbins);
  if (nbins > 0) h.Cts.assign(static_cast<size_t>(nbins), 0.0);
  return h;
}

void CountSamples(Histogram& h, int64_t nbins, const uint16_t* values, size_t n) {
  nbins = std::min(nbins, static_cast<int64_t>(h.Cts.size()));
  if (nbins <= 0 || values == nullptr || n == 0) return;
  double* cts = h.Cts.data();
  const double step = h.Step;

  if (n < kDirectLimit) {
    for (size_t i = 0; i < n; ++i) {
      const int64_t b = BinOf(values[i], step, nbins);
      if (b >= 0) cts[b] += 1.0;
    }
    return;
  }

  // Tally every distinct value with one integer increment per sample, then
  // move each tally into its bin. Counts are whole numbers far below 2^53, so
  // adding a tally at once gives the same double as adding 1 that many times.
  // Two interleaved tallies keep runs of equal samples from forming one long
  // chain of dependent increments.
  std::vector<uint32_t> tally(2 * kValueCount);
  uint32_t* even = tally.data();
  uint32_t* odd = tally.data() + kValueCount;
  for (size_t start = 0; start < n; start += kPassLimit) {
    const size_t end = std::min(n, start + kPassLimit);
    size_t i = start;
    for (; i + 1 < end; i += 2) {
      ++even[values[i]];
      ++odd[values[i + 1]];
    }
    if (i < end) ++even[values[i]];

    for (size_t v = 0; v < kValueCount; ++v) {
      const uint64_t count = uint64_t{even[v]} + odd[v];
      if (count == 0) continue;
      const int64_t b = BinOf(static_cast<uint16_t>(v), step, nbins);
      if (b >= 0) cts[b] += static_cast<double>(count);
    }
    std::fill(tally.begin(), tally.end(), 0u);
  }
}

Histogram MergeHistograms(const std::vector<Histogram>& set, int64_t bits, int64_t nbins) {
  Histogram merged = newHistogram(bits, nbins);
  for (const Histogram& h : set) {
    const size_t bins = std::min(merged.Cts.size(), h.Cts.size());
    for (size_t j = 0; j < bins; ++j) merged.Cts[j] += h.Cts[j];
  }
  return merged;
}

Status CheckHistogramConfig(const Configuration& cfg) {
  if (cfg.HeightPxHist == 0 || cfg.WidthPxHist == 0 || cfg.Bits < 0 || cfg.Nbins <= 0 ||
      cfg.Nbins > kMaxHistogramBins) {
    return Status::Error("Invalid configuration values for histogram");
  }
  return Status::Ok();
}

}  // namespace densora
