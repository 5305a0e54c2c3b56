// The histogram batch: one histogram per readable 16-bit grey image of the
// selection, merged bin by bin and drawn as a PNG bar chart.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "batch/batch_progress.h"
#include "core/configuration.h"
#include "core/histogram.h"
#include "core/status.h"
#include "io/tiff.h"

namespace densora {

struct HistogramSet {
  // The request's copy of the configuration: every histogram of the
  // request and the merged one have the same bins.
  Configuration Cfg;
  std::mutex Mtx;  // held while a finished histogram is appended
  std::vector<Histogram> Set;
  Histogram Merged;
  std::vector<uint8_t> Image;  // the PNG bytes of the chart
  RawGrid Scratch;             // the image being counted

  // Takes the configuration and checks its histogram part.
  Status Initialize(const Configuration& cfg);
  // Counts one file into a new histogram of the set; failures are logged.
  // Returns whether the file was counted.
  bool ProcessImage(const std::string& root, const std::string& filename);
  void MergeHistograms();
  // Draws Merged into Image; an encoder failure is logged and leaves Image
  // empty.
  void DrawImage();
};

// Histograms of `names` (relative to `root`), with progress lines every
// `batchN` files, then the merge and the chart.
void ImageHistogram(const std::string& root, const std::vector<std::string>& names,
                    HistogramSet& hset, double batchN, BatchProgress* progress);

}  // namespace densora
