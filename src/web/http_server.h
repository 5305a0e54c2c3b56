// The HTTP/1.1 server: one thread per connection, so that a request that
// runs for minutes never keeps the others from being answered. Idle or slow
// connections time out. The HTTP library stays inside http_server.cc.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
#include "web/http_types.h"

namespace densora {

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on all interfaces on the first port of `ports` that can be
  // bound (0: any free port). Returns the port actually bound, or
  // "Unable to find available port".
  StatusOr<int> getAvailablePort(const std::vector<int>& ports);

  // Accepts connections until the listener fails; returns that failure.
  Status Serve(HttpHandler handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace densora
