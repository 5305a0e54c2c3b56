// Read and write throughput of the TIFF layer on detector-sized images, next
// to a plain tiffcp copy of the same file as a yardstick.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/gray16_convert.h"
#include "io/tiff.h"

namespace densora {
namespace {

// One temporary folder holding an input image per size, removed at exit.
class Files {
 public:
  // The folder goes under TMPDIR when it is set and non-empty, otherwise under /tmp. mkdtemp
  // rewrites the XXXXXX in place, which is why it gets the string's writable buffer. If mkdtemp
  // fails, dir_ stays empty.
  Files() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/densora-bench-XXXXXX";
    if (mkdtemp(templ.data()) != nullptr) dir_ = templ;
    for (int side : {2048, 4096}) {
      Uint16Grid g(side, side);
      // The samples are a deterministic pattern computed from each index; the cast keeps 16 bits
      // of it.
      for (size_t k = 0; k < g.size(); ++k) g.data()[k] = static_cast<uint16_t>(k * 40503u >> 3);
      (void)SaveTiffGrid(g, dir_, Input(side));
    }
  }
  // The error_code overload of remove_all reports a failure in ec instead of throwing from the
  // destructor.
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }
  // For example, Input(2048) gives "in2048.tif".
  static std::string Input(int side) { return "in" + std::to_string(side) + ".tif"; }

 private:
  std::string dir_;
};

// The Files object is created on first use by a benchmark and destroyed at program exit, which
// removes the folder.
Files& Shared() {
  static Files files;
  return files;
}

// Each sample counts two bytes, plus a fixed 174. For example, 2048 gives 8,388,608 + 174 =
// 8,388,782.
int64_t FileBytes(int side) { return int64_t{side} * side * 2 + 174; }

void BM_ReadTiffGrid(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  for (auto _ : state) {
    StatusOr<RawGrid> g = ReadTiffGrid(Shared().dir(), Files::Input(side));
    // SkipWithError marks this run as failed in the report.
    if (!g.ok()) state.SkipWithError(g.status().message().c_str());
    benchmark::DoNotOptimize(g->MaxVal);
  }
  state.SetBytesProcessed(state.iterations() * FileBytes(side));
}

void BM_OpenTiffThenGray16ToUint16(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // This decodes first and converts in a second step, to compare against ReadTiffGrid's single
    // call.
    StatusOr<DecodedImage> img = OpenTiff(Shared().dir(), Files::Input(side));
    if (!img.ok()) state.SkipWithError(img.status().message().c_str());
    GridWithMax g = Gray16ToUint16(*img);
    benchmark::DoNotOptimize(g.MaxVal);
  }
  state.SetBytesProcessed(state.iterations() * FileBytes(side));
}

void BM_SaveTiffGrid(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  // The grid is read once, outside the loop; each timed save overwrites the same out.tif.
  StatusOr<RawGrid> g = ReadTiffGrid(Shared().dir(), Files::Input(side));
  for (auto _ : state) {
    Status st = SaveTiffGrid(g->Grid, Shared().dir(), "out.tif");
    if (!st.ok()) state.SkipWithError(st.message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * FileBytes(side));
}

void BM_Uint16ToGray16ThenSaveTiff(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  StatusOr<RawGrid> g = ReadTiffGrid(Shared().dir(), Files::Input(side));
  for (auto _ : state) {
    // Here the Gray16 conversion is timed together with the save.
    Status st = SaveTiff(Uint16ToGray16(g->Grid), Shared().dir(), "out.tif");
    if (!st.ok()) state.SkipWithError(st.message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * FileBytes(side));
}

void BM_TiffcpCopy(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  // The command is built once. tiffcp must be found on PATH, and any non-zero exit status counts
  // as a failure.
  const std::string cmd =
      "tiffcp " + Shared().dir() + "/" + Files::Input(side) + " " + Shared().dir() + "/cp.tif";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("tiffcp failed");
  }
  state.SetBytesProcessed(state.iterations() * FileBytes(side));
}

// Real time is used because file I/O waits, and the tiffcp child process, do not show up in the
// benchmark thread's CPU time.
BENCHMARK(BM_ReadTiffGrid)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenTiffThenGray16ToUint16)
    ->Arg(2048)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SaveTiffGrid)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Uint16ToGray16ThenSaveTiff)
    ->Arg(2048)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TiffcpCopy)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace densora
