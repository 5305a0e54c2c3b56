// Reading a whole file at once, with the file system's message on failure
// ("open setup.cfg: No such file or directory").
#pragma once

#include <string>

#include "core/status.h"

namespace densora {

StatusOr<std::string> ReadWholeFile(const std::string& path);

}  // namespace densora
