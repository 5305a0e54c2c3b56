// "/processing": processes the selected files with the request's settings
// and answers with an empty body once the whole batch is done.
#include <new>

#include "batch/processing_batch.h"
#include "core/selection_list.h"
#include "io/logger.h"
#include "io/settings_json.h"
#include "io/tiff.h"
#include "web/app.h"
#include "web/form.h"

namespace densora {
namespace {

void RunProcessing(App& app, const HttpRequest& req) {
  StatusOr<FormValues> form = ParseForm(req);
  if (!form.ok()) return Log(form.status().message());
  const std::string* selected = form->First("Selected");
  if (selected == nullptr) return Log("Selected not present");
  std::vector<std::string> names = stringToSlice(*selected);
  // The batch runs on its own copy of the folder and the names, so that an
  // explorer move meanwhile cannot change which files it reads.
  const std::string root = app.Contents.SetSelected(names);
  if (names.empty()) return Log("No images selected.");
  const std::string* settings = form->First("Settings");
  if (settings == nullptr) return Log("Settings not present");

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
