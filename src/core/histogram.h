// Histograms of raw 16-bit samples: equal-width bins over the range
// [0, 2^bits), the last bin also taking every value above that range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/configuration.h"
#include "core/status.h"

namespace densora {

// Counts are whole numbers held as doubles so that the merged sum of many
// large images stays exact (up to 2^53 per bin).
struct Histogram {
  double Step = 0;  // bin width in raw value units: 2^bits / nbins, not rounded
  std::vector<double> Cts;
};

// The most bins a histogram may have. More bins than this buy nothing for
// 16-bit samples and would let one configuration value exhaust memory.
inline constexpr int64_t kMaxHistogramBins = int64_t{1} << 20;

// Step = 2^bits / nbins in double precision; Cts = nbins zeros (none when
// nbins is not positive).
Histogram newHistogram(int64_t bits, int64_t nbins);

// Adds each of the n samples to its bin: b = floor(v / Step), truncated to an
// integer; b >= nbins goes to the last bin, a negative b (only possible with
// a broken Step) is not counted. nbins is clamped to the length of Cts.
void CountSamples(Histogram& h, int64_t nbins, const uint16_t* values, size_t n);

// Bin-by-bin sum of the set into newHistogram(bits, nbins). A histogram
// shorter than nbins contributes only the bins it has.
Histogram MergeHistograms(const std::vector<Histogram>& set, int64_t bits, int64_t nbins);

// Refuses a zero picture height or width, a negative bit depth, and a bin
// count that is not positive or above kMaxHistogramBins, with the message
// "Invalid configuration values for histogram". Negative picture sizes pass.
Status CheckHistogramConfig(const Configuration& cfg);

}  // namespace densora
