/*
 * Runs the processing batch one file at a time. It first records the identities of all input
 * files. Then one ImageJob reads each file into a reused buffer, checks its kind, brightness and
 * size, and finds the axis or takes the configured one. It refuses any output path that resolves
 * to an input, computes the result in place and saves it. Every failure goes through Skip, which
 * logs it and records it in the optional progress, and the batch goes on.
 */
#include "batch/processing_batch.h"

#include <sys/stat.h>

#include <cmath>
#include <new>
#include <set>
#include <utility>

#include "core/core_axis.h"
#include "core/core_messages.h"
#include "core/primary_calcs.h"
#include "io/logger.h"
#include "io/paths.h"
#include "io/tiff.h"

namespace densora {
namespace {

constexpr const char* kWillNot = "will not be processed.";
constexpr const char* kMsgTooBright =
    "Maximum pixel value exceeds number of bits specified in the configuration.";
constexpr const char* kMsgOverwrite = "Output would overwrite an input file.";
constexpr const char* kMsgImageMemory = "Not enough memory to process the image.";

using FileId = std::pair<dev_t, ino_t>;

// The files of the batch's selection, by identity, so that no output can
// replace one of them (also through another name or a link).
std::set<FileId> InputIds(const std::string& root, const std::vector<std::string>& names) {
  std::set<FileId> ids;
  for (const std::string& n : names) {
    struct stat st {};
    // Files that cannot be stat'ed are left out of the set.
    if (::stat(JoinPath(root, n).c_str(), &st) == 0) ids.insert({st.st_dev, st.st_ino});
  }
  return ids;
}

class ImageJob {
 public:
  ImageJob(const ImgProcessor& proc, const std::set<FileId>& inputs, BatchProgress* progress)
      : proc_(proc), inputs_(inputs), progress_(progress) {}

  // Memory exhaustion anywhere in Process becomes a skip with the memory message, so the next file
  // still runs.
  void Run(const std::string& root, const std::string& filename) {
    try {
      Process(root, filename);
    } catch (const std::bad_alloc&) {
      Skip(filename, kMsgImageMemory, true);
    }
  }

 private:
  // With three_values, the log line is "reason, filename, will not be processed." Otherwise only
  // the reason is logged.
  void Skip(const std::string& filename, const std::string& reason, bool three_values) {
    if (three_values) {
      LogValues(reason, filename, kWillNot);
    } else {
      Log(reason);
    }
    if (progress_) progress_->FileSkipped(filename, reason);
  }

  void Process(const std::string& root, const std::string& filename) {
    // One buffer serves every image of the batch: the raw values are read
    // into it and the output is computed over them.
    Status read = ReadTiffGridInto(root, filename, &raw_);
    // Read errors are logged as the status message alone.
    if (!read.ok()) return Skip(filename, read.message(), false);
    if (raw_.Kind != PixelKind::Gray16) return Skip(filename, "Image not Gray16 format", false);
    Uint16Grid& Iraw = raw_.Grid;
    // The brightness check runs before the size check.
    if (raw_.MaxVal > proc_.ImaxInInt) return Skip(filename, kMsgTooBright, true);
    // Columns are compared only when the grid has rows.
    if (Iraw.rows() != proc_.Cfg.HeightPxDet ||
        (Iraw.rows() > 0 && Iraw.cols() != proc_.Cfg.WidthPxDet)) {
      return Skip(filename, kMsgImageSize, true);
    }

    // The configured angle and offset apply unless the method is autoDetect.
    double angle = proc_.AxisAngle;
    double offset = proc_.AxisOffset;
    if (proc_.AxisMethod == "autoDetect") {
      AxisFit fit = FindCoreAxis(proc_, Iraw);
      if (!fit.Found) return Skip(filename, kMsgAxisNotFound, true);
      angle = fit.AngleDeg;
      offset = fit.Offset;
    }

    // Output goes to root itself, or to the FolderName subfolder when one is set.
    std::string rootOut = proc_.FolderName.empty() ? root : JoinPath(root, proc_.FolderName);
    std::string name = OutputName(filename, proc_.FileAppend);
    struct stat st {};
    // An output that does not exist yet passes this check. An existing path is matched by device
    // and inode, so a link or second name for an input is also refused.
    if (::stat(JoinPath(rootOut, name).c_str(), &st) == 0 &&
        inputs_.count({st.st_dev, st.st_ino}) > 0) {
      return Skip(filename, kMsgOverwrite, true);
    }

    // This overwrites raw_ with the output; Iout below is the same buffer. The next read refills
    // it.
    Status computed = ProcessRawInPlace(proc_, Iraw, angle, offset);
    if (!computed.ok()) return Skip(filename, computed.message(), true);
    const Uint16Grid& Iout = Iraw;
    Status saved = SaveTiffGrid(Iout, rootOut, name);
    if (!saved.ok()) return Skip(filename, saved.message(), false);
    if (progress_) progress_->FileWritten();
  }

  // The job holds references, so proc and the input set must outlive it, as they do inside
  // ProcessTiffs.
  const ImgProcessor& proc_;
  const std::set<FileId>& inputs_;
  BatchProgress* progress_;
  RawGrid raw_;
};

}  // namespace

std::string OutputName(const std::string& filename, const std::string& fileAppend) {
  // find returns npos when there is no "."; substr then keeps the whole name. For example,
  // "a.b.tif" gives "a_processed.tif".
  std::string first = filename.substr(0, filename.find('.'));
  return first + (fileAppend.empty() ? "_processed" : fileAppend) + ".tif";
}

void ProcessTiffs(const std::string& root, const std::vector<std::string>& names,
                  const ImgProcessor& proc, double batchN, BatchProgress* progress) {
  // Identities are taken once, before anything is written, so files the batch itself creates never
  // count as inputs.
  const std::set<FileId> inputs = InputIds(root, names);
  ImageJob job(proc, inputs, progress);
  const size_t n = names.size();
  for (size_t i = 0; i < n; ++i) {
    job.Run(root, names[i]);
    if (i != 0 && std::fmod(static_cast<double>(i), batchN) == 0) {
      LogValues(i, "files completed");
    }
  }
}

}  // namespace densora
