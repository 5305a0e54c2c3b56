// The sidecar JSON beside a synthetic image: the true geometry and
// parameters, so that a test or an operator can compare what the program
// detects and computes with what was generated.
#pragma once

#include <string>

#include "core/status.h"
#include "synth/synth_tiff.h"
#include "synth/synthesize.h"

namespace densora::synth {

std::string SidecarJson(const SynthParams& p, const TiffLayout& layout, const std::string& image);

// Writes SidecarJson to `path`.
Status WriteSidecar(const SynthParams& p, const TiffLayout& layout, const std::string& image,
                    const std::string& path);

}  // namespace densora::synth
