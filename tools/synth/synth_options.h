// Command line of densora-synth: parsing, defaults that depend on the
// instrument, and the help text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "core/status.h"
#include "synth/synth_tiff.h"
#include "synth/synthesize.h"

namespace densora::synth {

struct SynthOptions {
  bool Help = false;
  std::string ConfigPath;  // empty: the built-in demo instrument
  std::string Out = "synth-core.tif";
  bool Sidecar = false;
  bool Homogeneous = false;
  TiffLayout Layout;
  CoreShape Shape = CoreShape::kFullRound;
  double Diameter = 6.6;
  double AngleDeg = 0;
  double Offset = 0;
  std::optional<double> I0, Mu, Noise, Dark;  // defaults depend on Bits
  uint64_t Seed = 1;
  int Layers = 5;
  int Cracks = 2;
  int Voids = 3;
  std::optional<int64_t> Width, Height;
};

// `args` without the program name. Errors carry a message for the user.
StatusOr<SynthOptions> ParseSynthArgs(const std::vector<std::string>& args);

// The generator's parameters for `opts` on the instrument `cfg`, with the
// defaults filled in: background at 0.9 of full scale, the core's centre
// (its thickest path) at about a quarter of the open beam.
StatusOr<SynthParams> ResolveSynthParams(const SynthOptions& opts, const Configuration& cfg);

std::string SynthHelpText();

}  // namespace densora::synth
