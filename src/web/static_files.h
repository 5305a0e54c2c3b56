// The front end's files: every path that is not an endpoint is a file
// below the folder "static" of the working directory, looked up at request
// time. A directory answers with its "index.html" or else a plain listing.
// No path can leave the folder; symbolic links inside it are followed.
#pragma once

#include <string>

#include "web/http_types.h"

namespace densora {

HttpResponse ServeStatic(const HttpRequest& req, const std::string& static_dir);

// The content type for a file name, by its extension.
std::string ContentTypeFor(const std::string& name);

}  // namespace densora
