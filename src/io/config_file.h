// The configuration's JSON form and its file "setup.cfg".
#pragma once

#include <string>
#include <string_view>

#include "core/configuration.h"
#include "core/status.h"

namespace densora {

// Decodes a JSON object into `cfg` (see json_fields.h for the rules); on a
// type error the other keys are still applied.
Status DecodeConfiguration(std::string_view text, Configuration* cfg);

// The compact JSON text of all 24 keys in their fixed order. Fails only on
// a double that is not finite, which decoding never produces.
StatusOr<std::string> ConfigurationToJson(const Configuration& cfg);

// Reads and decodes the file. The record comes back in every case: all zero
// when the file could not be read, as far as decoding got on a decode error.
Status readConfigFromFile(const std::string& path, Configuration* cfg);

// Writes the record as the file's whole new content. The new content is
// written beside the file and renamed over it, so a failed write never
// leaves a truncated file; an existing file keeps its permission bits, a
// new one gets 0644 before the umask.
Status saveConfigToFile(const std::string& path, const Configuration& cfg);

}  // namespace densora
