/*
 * Counts each readable Gray16 TIFF of a selection into its own histogram, using one reused scratch
 * grid. After the loop, merges the histograms bin by bin and draws the result as a PNG. Initialize
 * must run first, because counting, merging and drawing all read Cfg's bit depth, bin count and
 * picture settings. ImageHistogram drives the loop and reports progress per file. Merging and
 * drawing happen only after the last file.
 */
#include "batch/histogram_batch.h"

#include <cmath>
#include <new>

#include "core/histogram_chart.h"
#include "io/logger.h"
#include "io/png_writer.h"
#include "io/tiff.h"

namespace densora {

Status HistogramSet::Initialize(const Configuration& cfg) {
  Cfg = cfg;
  return CheckHistogramConfig(Cfg);
}

bool HistogramSet::ProcessImage(const std::string& root, const std::string& filename) {
  // The grid holds exactly the decoded samples, row by row; its buffer
  // serves every image of the request.
  if (!ReadTiffGridInto(root, filename, &Scratch).ok()) {
    // Read failures are logged and the file is reported as not counted.
    Log("Error opening " + filename);
    return false;
  }
  if (Scratch.Kind != PixelKind::Gray16) {
    Log(filename + " not Gray16 format");
    return false;
  }
  Histogram hist = newHistogram(Cfg.Bits, Cfg.Nbins);
  CountSamples(hist, Cfg.Nbins, Scratch.Grid.data(), Scratch.Grid.size());
  // The lock is held only for the append.
  std::lock_guard<std::mutex> lock(Mtx);
  Set.push_back(std::move(hist));
  return true;
}

void HistogramSet::MergeHistograms() {
  Merged = densora::MergeHistograms(Set, Cfg.Bits, Cfg.Nbins);
}

void HistogramSet::DrawImage() {
  RgbaPicture pic =
      DrawHistogram(Merged, Cfg.Nbins, Cfg.WidthPxHist, Cfg.HeightPxHist, Cfg.R, Cfg.G, Cfg.B);
  StatusOr<std::vector<uint8_t>> png = EncodePng(pic);
  if (!png.ok()) {
    Log("Unable to encode image.");
    Image.clear();
    return;
  }
  Image = std::move(*png);
}

void ImageHistogram(const std::string& root, const std::vector<std::string>& names,
                    HistogramSet& hset, double batchN, BatchProgress* progress) {
  const size_t n = names.size();
  for (size_t i = 0; i < n; ++i) {
    bool counted = false;
    try {
      counted = hset.ProcessImage(root, names[i]);
    } catch (const std::bad_alloc&) {
      Log("Error opening " + names[i]);
    }
    if (progress) {
      if (counted) {
        progress->FileWritten();
      } else {
        progress->FileSkipped(names[i], "not read");
      }
    }
    // A progress line is logged when i is a non-zero multiple of batchN. For example, with batchN
    // 50 it appears after indices 50, 100 and so on.
    if (i != 0 && std::fmod(static_cast<double>(i), batchN) == 0) {
      LogValues(i, "files completed");
    }
  }
  // The merge and the chart run even when no file was counted.
  hset.MergeHistograms();
  hset.DrawImage();
}

}  // namespace densora
