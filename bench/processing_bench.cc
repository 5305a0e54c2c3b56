// Speed of the processing core on detector-sized images: set-up, axis
// detection, and the thickness grid plus per-pixel pass, once through a
// whole thickness grid and once row by row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/configuration.h"
#include "core/core_axis.h"
#include "core/img_processor.h"
#include "core/primary_calcs.h"
#include "core/thickness_model.h"

namespace densora {
namespace {

// An n x n detector about 41 cm wide, a 10 cm core 10 cm above it, the
// source a metre up.
Configuration BenchConfig(int64_t n) {
  Configuration c;
  c.SrcHeight = 100;
  c.CoreHeight = 10;
  c.HeightPxDet = n;
  c.WidthPxDet = n;
  c.CmPerPx = 41.0 / static_cast<double>(n);
  c.Bits = 16;
  c.ThreshFrac = 0.9;
  c.GapMinFrac = 0.5;
  c.GapMaxFrac = 1.5;
  c.Nmass = 2;
  c.FilterSteps = 3;
  c.MaxTheta = 10;
  c.Tmin = 0.5;
  c.Tedge = 0.2;
  c.BorderPx = 10;
  c.ScaleWidth = 1;
  c.Motion = 2;
  c.RoiWidth = 3;
  return c;
}

ImgProcessor BenchProcessor(int64_t n) {
  ImgProcessor p;
  p.CoreType = "";
  p.CoreDiameter = 10;
  p.AxisMethod = "autoDetect";
  p.IlowFrac = 0.05;
  p.IpeakFrac = 0.3;
  p.IhighFrac = 0.8;
  if (!p.Initialize(BenchConfig(n)).ok()) std::abort();
  return p;
}

// The dark band of a cylinder: exp(-mu * chord) with the chord of a circle
// of the projected radius about a slightly tilted centre line.
Uint16Grid BandImage(const ImgProcessor& p) {
  const int64_t n = p.Cfg.HeightPxDet;
  const double radius = p.CoreDiameter / 2 * p.ProjMult;
  const double mu = 0.25;
  Uint16Grid raw(n, n);
  for (int64_t i = 0; i < n; ++i) {
    const double centre = p.Xc + 0.3 + 0.05 * (p.Yd[i] - p.Yc);
    for (int64_t j = 0; j < n; ++j) {
      const double x = p.Xd[j] - centre;
      const double chord = x * x < radius * radius ? 2 * std::sqrt(radius * radius - x * x) : 0;
      raw[i][j] = static_cast<uint16_t>(std::lround(65536 * std::exp(-mu * chord) - 1));
    }
  }
  return raw;
}

void BM_Initialize(benchmark::State& state) {
  const Configuration cfg = BenchConfig(state.range(0));
  for (auto _ : state) {
    ImgProcessor p;
    p.CoreDiameter = 10;
    p.IlowFrac = 0.05;
    p.IpeakFrac = 0.3;
    p.IhighFrac = 0.8;
    benchmark::DoNotOptimize(p.Initialize(cfg));
    benchmark::DoNotOptimize(p.Iscale.data());
  }
}
BENCHMARK(BM_Initialize)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_FindCoreAxis(benchmark::State& state) {
  const ImgProcessor p = BenchProcessor(state.range(0));
  const Uint16Grid raw = BandImage(p);
  for (auto _ : state) benchmark::DoNotOptimize(FindCoreAxis(p, raw));
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_FindCoreAxis)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_TModelThenPrimaryCalcs(benchmark::State& state) {
  const ImgProcessor p = BenchProcessor(state.range(0));
  const Uint16Grid raw = BandImage(p);
  for (auto _ : state) {
    StatusOr<Float64Grid> tmodel = CalculateTModel(p, 1.5, 0.2);
    Uint16Grid out = PrimaryCalcs(p, raw, *tmodel);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_TModelThenPrimaryCalcs)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ProcessRaw(benchmark::State& state) {
  const ImgProcessor p = BenchProcessor(state.range(0));
  const Uint16Grid raw = BandImage(p);
  for (auto _ : state) {
    StatusOr<Uint16Grid> out = ProcessRaw(p, raw, 1.5, 0.2);
    benchmark::DoNotOptimize(out->data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ProcessRaw)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// What the batch does: the output computed over the raw grid, in a buffer
// that is reused from image to image (the copy back is outside the timing).
void BM_ProcessRawInPlace(benchmark::State& state) {
  const ImgProcessor p = BenchProcessor(state.range(0));
  const Uint16Grid raw = BandImage(p);
  Uint16Grid work = raw;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(raw.data(), raw.data() + raw.size(), work.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(ProcessRawInPlace(p, work, 1.5, 0.2).ok());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ProcessRawInPlace)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace densora
