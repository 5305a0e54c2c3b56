// The processing settings of a request, decoded from its "Settings" JSON
// object by the same rules as the configuration. Only the ten settings are
// read; keys naming derived fields are ignored like any unknown key.
#pragma once

#include <string_view>

#include "core/img_processor.h"
#include "core/status.h"

namespace densora {

Status DecodeSettings(std::string_view text, ImgProcessor* proc);

}  // namespace densora
