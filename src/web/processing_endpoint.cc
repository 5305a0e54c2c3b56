#include "web/app.h"
namespace densora {
HttpResponse processingHandler(App&, const HttpRequest&) { return {}; }
}  // namespace densora
