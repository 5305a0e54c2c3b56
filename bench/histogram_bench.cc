// Histogram counting against copying the same samples: counting one 4096 x
// 4096 image should cost about one pass over its bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/histogram.h"
#include "core/histogram_chart.h"

namespace densora {
namespace {

// Every image here is kSide x kSide, so 16,777,216 samples or 32 MiB of uint16_t.
constexpr size_t kSide = 4096;

// A detector-like image: a bright background with a darker band and noise,
// so that runs of equal and of scattered values both occur.
const std::vector<uint16_t>& Samples() {
  // The image is built once, on the first call, and kept in a function-local static, so all
  // benchmarks share it. The first call comes before the timing loop, so generating it is never
  // timed.
  static const std::vector<uint16_t> samples = [] {
    std::vector<uint16_t> v(kSide * kSide);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 300);
    for (size_t i = 0; i < kSide; ++i) {
      // Rows strictly between kSide / 3 (1365) and 2 * kSide / 3 (2730) form the dark band at
      // 12000. Every other row sits at 52000.
      const double base = (i > kSide / 3 && i < 2 * kSide / 3) ? 12000 : 52000;
      for (size_t j = 0; j < kSide; ++j) {
        const double x = base + noise(rng);
        // The value is clamped before the cast because converting an out-of-range double to
        // uint16_t is undefined behaviour.
        v[i * kSide + j] = static_cast<uint16_t>(x < 0 ? 0 : x > 65535 ? 65535 : x);
      }
    }
    return v;
  }();
  return samples;
}

void BM_CountSamples(benchmark::State& state) {
  const std::vector<uint16_t>& samples = Samples();
  // This is the bin count from Arg, either 256 or 1000.
  const int64_t nbins = state.range(0);
  for (auto _ : state) {
    // The histogram is created inside the loop, so each iteration counts from empty and its
    // allocation is timed. The 16 is the bit depth, the same argument HistogramSet passes as
    // Cfg.Bits.
    Histogram h = newHistogram(16, nbins);
    CountSamples(h, nbins, samples.data(), samples.size());
    benchmark::DoNotOptimize(h.Cts.data());
  }
  // Bytes are reported as iterations x 16,777,216 x 2, which makes the rate directly comparable
  // with BM_CopySamples.
  state.SetBytesProcessed(state.iterations() * samples.size() * sizeof(uint16_t));
}
BENCHMARK(BM_CountSamples)->Arg(256)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CountSamplesUniformNoise(benchmark::State& state) {
  std::vector<uint16_t> samples(kSide * kSide);
  std::mt19937 rng(5);
  // The cast keeps the low 16 bits of each 32-bit draw, so samples spread over the whole range.
  for (uint16_t& v : samples) v = static_cast<uint16_t>(rng());
  for (auto _ : state) {
    Histogram h = newHistogram(16, 256);
    CountSamples(h, 256, samples.data(), samples.size());
    benchmark::DoNotOptimize(h.Cts.data());
  }
  state.SetBytesProcessed(state.iterations() * samples.size() * sizeof(uint16_t));
}
BENCHMARK(BM_CountSamplesUniformNoise)->Unit(benchmark::kMillisecond);

void BM_CountSamplesConstant(benchmark::State& state) {
  // Every sample holds the same value, so all of them land in one bin.
  const std::vector<uint16_t> samples(kSide * kSide, 40000);
  for (auto _ : state) {
    Histogram h = newHistogram(16, 256);
    CountSamples(h, 256, samples.data(), samples.size());
    benchmark::DoNotOptimize(h.Cts.data());
  }
  state.SetBytesProcessed(state.iterations() * samples.size() * sizeof(uint16_t));
}
BENCHMARK(BM_CountSamplesConstant)->Unit(benchmark::kMillisecond);

// Small calls take the per-sample division path: what the tallying saves.
void BM_CountSamplesInSmallCalls(benchmark::State& state) {
  const std::vector<uint16_t>& samples = Samples();
  // 16,777,216 samples give 4194 full calls of 4000 and a last call of 1216, which std::min
  // bounds.
  constexpr size_t kCall = 4000;
  for (auto _ : state) {
    Histogram h = newHistogram(16, 256);
    for (size_t i = 0; i < samples.size(); i += kCall) {
      CountSamples(h, 256, samples.data() + i, std::min(kCall, samples.size() - i));
    }
    benchmark::DoNotOptimize(h.Cts.data());
  }
  state.SetBytesProcessed(state.iterations() * samples.size() * sizeof(uint16_t));
}
BENCHMARK(BM_CountSamplesInSmallCalls)->Unit(benchmark::kMillisecond);

// The floor of any counting pass: copying the same bytes once.
void BM_CopySamples(benchmark::State& state) {
  const std::vector<uint16_t>& samples = Samples();
  // The destination is allocated outside the loop, so only the copy is timed.
  std::vector<uint16_t> copy(samples.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), samples.data(), samples.size() * sizeof(uint16_t));
    // ClobberMemory keeps the compiler from dropping a copy whose result is never read.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * samples.size() * sizeof(uint16_t));
}
BENCHMARK(BM_CopySamples)->Unit(benchmark::kMillisecond);

void BM_DrawHistogram(benchmark::State& state) {
  Histogram h = newHistogram(16, 256);
  // The counting happens once, before the loop, so only drawing is timed.
  CountSamples(h, 256, Samples().data(), Samples().size());
  for (auto _ : state) {
    // The arguments match DrawImage's order: 256 bins, 512 x 256 pixels, colour (0, 0, 255).
    RgbaPicture pic = DrawHistogram(h, 256, 512, 256, 0, 0, 255);
    benchmark::DoNotOptimize(pic.Pix.data());
  }
}
BENCHMARK(BM_DrawHistogram)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace densora
