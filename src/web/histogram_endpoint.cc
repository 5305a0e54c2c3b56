#include "web/app.h"
namespace densora {
HttpResponse histogramHandler(App&, const HttpRequest&) { return {}; }
}  // namespace densora
