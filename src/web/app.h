// What the handlers share: the process's records, where its files are, and
// the progress of running batches. Made once at start, before serving.
#pragma once

#include <string>

#include "batch/batch_progress.h"
#include "io/file_contents.h"
#include "io/shared_configuration.h"
#include "web/http_types.h"

namespace densora {

struct App {
  SharedFileContents& Contents;
  SharedConfiguration& Cfg;
  BatchRegistry& Batches;
  std::string SetupPath = "setup.cfg";
  std::string StaticDir = "static";
};

// The router: the endpoint paths match exactly; every other path is a file
// of the front end.
HttpResponse Route(App& app, const HttpRequest& req);

HttpResponse fileExplorerHandler(App& app, const HttpRequest& req);
HttpResponse histogramHandler(App& app, const HttpRequest& req);
HttpResponse processingHandler(App& app, const HttpRequest& req);
HttpResponse setupHandler(App& app, const HttpRequest& req);
HttpResponse logHandler(App& app, const HttpRequest& req);

}  // namespace densora
