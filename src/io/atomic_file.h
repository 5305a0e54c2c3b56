// Replacing a file's whole content so that a crash or a full disk never
// leaves it truncated: the bytes go to a new file beside it, which is then
// renamed over the old name.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"

namespace densora {

// A new file gets `mode` before the umask; an existing one keeps its
// permission bits. With `sync` the data reaches the disk before the rename.
Status WriteFileAtomically(const std::string& path, std::string_view content, unsigned mode,
                           bool sync);

}  // namespace densora
