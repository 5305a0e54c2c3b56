// The processing batch: every selected file is read, checked, corrected
// and written, one after the other; each failure is one log line and the
// batch goes on.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_progress.h"
#include "core/img_processor.h"

namespace densora {

// The output file name for an input name: the part before its first "."
// followed by "_processed.tif", or by `fileAppend` and ".tif".
std::string OutputName(const std::string& filename, const std::string& fileAppend);

// Processes `names` (relative to `root`) in order with the initialised
// `proc`, logging "<i> files completed" after the file of zero-based index
// i whenever i is a non-zero multiple of `batchN`. `progress` may be null.
void ProcessTiffs(const std::string& root, const std::vector<std::string>& names,
                  const ImgProcessor& proc, double batchN, BatchProgress* progress);

}  // namespace densora
