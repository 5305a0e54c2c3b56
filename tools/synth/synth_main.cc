// densora-synth: writes synthetic raw core images for trying out and
// testing the processing. See --help.
#include <iostream>
#include <string>
#include <vector>

#include "synth/synth_config.h"
#include "synth/synth_options.h"
#include "synth/synth_sidecar.h"
#include "synth/synth_tiff.h"
#include "synth/synthesize.h"

namespace {

// These match the exit statuses the help text lists: 1 when the configuration cannot be read or
// the image cannot be written, 2 for the command line.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace densora::synth;
  // Drops the program name.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const densora::StatusOr<SynthOptions> opts = ParseSynthArgs(args);
  if (!opts.ok()) {
    std::cerr << "densora-synth: " << opts.status().message() << "\n"
              << "Try 'densora-synth --help' for the options.\n";
    return kExitUsage;
  }
  // Help is looked at only after a successful parse, so a bad option still exits with 2 even when
  // --help is given.
  if (opts->Help) {
    std::cout << SynthHelpText();
    return 0;
  }
  // No --config means the built-in demo instrument.
  const densora::StatusOr<densora::Configuration> cfg =
      opts->ConfigPath.empty() ? ParseSetup(kDemoSetup) : ReadSetupFile(opts->ConfigPath);
  if (!cfg.ok()) {
    std::cerr << "densora-synth: " << cfg.status().message() << "\n";
    return kExitFailure;
  }
  // Parameters that fail to resolve count as a usage error, even when the cause lies in the
  // configuration's values.
  const densora::StatusOr<SynthParams> params = ResolveSynthParams(*opts, *cfg);
  if (!params.ok()) {
    std::cerr << "densora-synth: " << params.status().message() << "\n";
    return kExitUsage;
  }
  const densora::Uint16Grid grid = SynthesizeCore(*params);
  if (densora::Status st = WriteSynthTiff(grid, opts->Out, opts->Layout); !st.ok()) {
    std::cerr << "densora-synth: " << st.message() << "\n";
    return kExitFailure;
  }
  if (opts->Sidecar) {
    // The sidecar is named after the image with ".json" added, and it is written only after the
    // image has been written.
    const std::string path = opts->Out + ".json";
    if (densora::Status st = WriteSidecar(*params, opts->Layout, opts->Out, path); !st.ok()) {
      std::cerr << "densora-synth: " << st.message() << "\n";
      return kExitFailure;
    }
  }
  return 0;
}
