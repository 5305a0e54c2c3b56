/*
 * Dispatches by exact match on the decoded path to one of five endpoint handlers. Every other
 * path, even "/log/" with its trailing slash, goes to the static files.
 */
#include "web/app.h"
#include "web/static_files.h"

namespace densora {

HttpResponse Route(App& app, const HttpRequest& req) {
  if (req.Path == "/filesystem") return fileExplorerHandler(app, req);
  if (req.Path == "/histogram") return histogramHandler(app, req);
  if (req.Path == "/processing") return processingHandler(app, req);
  if (req.Path == "/setup") return setupHandler(app, req);
  if (req.Path == "/log") return logHandler(app, req);
  return ServeStatic(req, app.StaticDir);
}

}  // namespace densora
