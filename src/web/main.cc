// Densora's entry point: builds the shared records, binds the routes,
// finds a port, prints the banner and serves until the process is killed.
#include <unistd.h>

#include <climits>
#include <csignal>
#include <iostream>
#include <memory>

#include "batch/batch_progress.h"
#include "io/config_file.h"
#include "io/file_contents.h"
#include "io/logger.h"
#include "io/paths.h"
#include "io/shared_configuration.h"
#include "web/app.h"
#include "web/banner.h"
#include "web/http_server.h"

using namespace densora;

int main() {
  // A browser that goes away mid-answer must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) LogFatal("getwd: unable to get working directory");
  const std::string workdir = CleanPath(buf);

  auto contents = std::make_unique<SharedFileContents>(".tif");
  contents->UpdateDir(workdir);

  Configuration initial;
  Status read = readConfigFromFile("setup.cfg", &initial);
  if (!read.ok()) LogFatal(read.message());
  auto cfg = std::make_unique<SharedConfiguration>(initial);
  auto batches = std::make_unique<BatchRegistry>();

  // Lives for the whole process; handlers on every thread refer to it.
  App* app = new App{*contents, *cfg, *batches};

  HttpServer server;
  StatusOr<int> port = server.getAvailablePort({8080, 8081, 8082, 6060, 0});
  if (!port.ok()) LogFatal("Unable to find available port");
  startupDisplay(*port, std::cout);

  Status served = server.Serve([app](const HttpRequest& req) { return Route(*app, req); });
  std::cerr << served.message() << std::endl;
  std::abort();
}
