// "/filesystem": moves the explorer and answers its state as JSON.
#include "io/logger.h"
#include "web/app.h"
#include "web/form.h"

namespace densora {

HttpResponse fileExplorerHandler(App& app, const HttpRequest& req) {
  StatusOr<FormValues> form = ParseForm(req);
  if (!form.ok()) {
    Log(form.status().message());
    return {};
  }
  const std::string* move = form->First("Root");
  if (move == nullptr) {
    Log("Root not present");
    return {};
  }
  HttpResponse r;
  r.Body = FileContentsToJson(app.Contents.Move(*move));
  return r;
}

}  // namespace densora
