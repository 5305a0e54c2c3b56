// "/setup": GET answers the configuration as JSON; POST decodes the field
// "Setup" into it and saves it to the setup file.
#include "io/config_file.h"
#include "io/logger.h"
#include "web/app.h"
#include "web/endpoint_fields.h"

namespace densora {

HttpResponse setupHandler(App& app, const HttpRequest& req) {
  if (req.Method == "GET") {
    HttpResponse r;
    StatusOr<std::string> json = ConfigurationToJson(app.Cfg.Snapshot());
    if (json.ok()) r.Body = std::move(*json);
    return r;
  }
  if (req.Method != "POST") {
    Log("Only GET and POST methods are supported.");
    return {};
  }
  std::optional<FormValues> form = FormOrLog(req);
  if (!form) return {};
  const std::string* setup = FieldOrLog(*form, "Setup");
  if (setup == nullptr) return {};
  Status decoded = app.Cfg.Decode(*setup);
  if (!decoded.ok()) {
    Log(decoded.message());
    return {};
  }
  Status saved;
  {
    // The snapshot is taken under the save lock, so of two racing changes
    // the later save always carries both.
    std::lock_guard<std::mutex> lock(app.Cfg.SaveMutex());
    saved = saveConfigToFile(app.SetupPath, app.Cfg.Snapshot());
  }
  if (!saved.ok()) {
    Log(saved.message());
    return {};
  }
  Log("Setup updated.");
  return {};
}

}  // namespace densora
