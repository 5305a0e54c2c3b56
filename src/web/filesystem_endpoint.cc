// "/filesystem": moves the explorer and answers its state as JSON.
#include "web/app.h"
#include "web/endpoint_fields.h"

namespace densora {

HttpResponse fileExplorerHandler(App& app, const HttpRequest& req) {
  std::optional<FormValues> form = FormOrLog(req);
  if (!form) return {};
  const std::string* move = FieldOrLog(*form, "Root");
  if (move == nullptr) return {};
  HttpResponse r;
  r.Body = FileContentsToJson(app.Contents.Move(*move));
  return r;
}

}  // namespace densora
