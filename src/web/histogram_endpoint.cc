// "/histogram": the merged histogram of the selected files as a PNG bar
// chart, answered in Base64 once every file has been read.
#include <new>

#include "batch/histogram_batch.h"
#include "core/base64.h"
#include "core/selection_list.h"
#include "io/logger.h"
#include "web/app.h"
#include "web/endpoint_fields.h"

namespace densora {
namespace {

HttpResponse RunHistogram(App& app, const HttpRequest& req) {
  std::optional<FormValues> form = FormOrLog(req);
  if (!form) return {};
  const std::string* selected = FieldOrLog(*form, "Selected");
  if (selected == nullptr) return {};
  std::vector<std::string> names = stringToSlice(*selected);
  const std::string root = app.Contents.SetSelected(names);
  if (names.empty()) {
    Log("No images selected.");
    return {};
  }
  HistogramSet hset;
  Status init = hset.Initialize(app.Cfg.Snapshot());
  if (!init.ok()) {
    Log(init.message());
    return {};
  }
  if (hset.Cfg.WidthPxHist < 0 || hset.Cfg.HeightPxHist < 0) {
    Log("Histogram picture size must not be negative.");
    return {};
  }
  Log("Started generating histogram...");
  auto progress = app.Batches.Start("histogram", names.size());
  ImageHistogram(root, names, hset, 20, progress.get());
  progress->Finish();
  HttpResponse r;
  r.Body = Base64Encode(hset.Image);
  Log("Sending histogram...");
  return r;
}

}  // namespace

HttpResponse histogramHandler(App& app, const HttpRequest& req) {
  try {
    return RunHistogram(app, req);
  } catch (const std::bad_alloc&) {
    Log("Not enough memory for the histogram.");
    return {};
  }
}

}  // namespace densora
