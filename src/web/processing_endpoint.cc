// "/processing": processes the selected files with the request's settings
// and answers with an empty body once the whole batch is done.
#include <new>

#include "batch/processing_batch.h"
#include "core/selection_list.h"
#include "io/logger.h"
#include "io/settings_json.h"
#include "io/tiff.h"
#include "web/app.h"
#include "web/endpoint_fields.h"

namespace densora {
namespace {

void RunProcessing(App& app, const HttpRequest& req) {
  std::optional<FormValues> form = FormOrLog(req);
  if (!form) return;
  const std::string* selected = FieldOrLog(*form, "Selected");
  if (selected == nullptr) return;
  std::vector<std::string> names = stringToSlice(*selected);
  // The batch runs on its own copy of the folder and the names, so that an
  // explorer move meanwhile cannot change which files it reads.
  const std::string root = app.Contents.SetSelected(names);
  if (names.empty()) return Log("No images selected.");
  const std::string* settings = FieldOrLog(*form, "Settings");
  if (settings == nullptr) return;

  ImgProcessor proc;
  Status decoded = DecodeSettings(*settings, &proc);
  if (!decoded.ok()) return Log(decoded.message());
  Status init = proc.Initialize(app.Cfg.Snapshot());
  if (!init.ok()) return Log(init.message());
  Status folder = CreateSubfolder(root, proc.FolderName);
  if (!folder.ok()) return Log(folder.message());

  LogValues("Started processing", names.size(), "images...");
  auto progress = app.Batches.Start("processing", names.size());
  ProcessTiffs(root, names, proc, 20, progress.get());
  progress->Finish();
  Log("Finished processing images.");
}

}  // namespace

HttpResponse processingHandler(App& app, const HttpRequest& req) {
  try {
    RunProcessing(app, req);
  } catch (const std::bad_alloc&) {
    Log("Not enough memory for the processing tables.");
  }
  return {};
}

}  // namespace densora
