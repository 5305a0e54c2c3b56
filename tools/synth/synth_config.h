// The instrument configuration for the generator: the same setup.cfg that
// the program reads, by the program's own reader. (The geometry the
// generator checks the program against is its own; the file format is not.)
#pragma once

#include <string>
#include <string_view>

#include "core/configuration.h"
#include "core/status.h"

namespace densora::synth {

// The demo instrument (2048 x 2048 detector, 16 bits), as setup.cfg text.
extern const std::string_view kDemoSetup;

// Fields named in the JSON object `text` are set; a key of the wrong type
// or malformed text is an error.
StatusOr<Configuration> ParseSetup(std::string_view text);
StatusOr<Configuration> ReadSetupFile(const std::string& path);

// Checks what the generator needs: a source above the detector, a positive
// pixel pitch and size (at most 65535) and 1 to 16 bits.
Status CheckInstrument(const Configuration& cfg);

}  // namespace densora::synth
