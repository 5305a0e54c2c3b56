/*
 * Serves HTTP/1.1 with Boost.Beast. Serve accepts connections on the listener that
 * getAvailablePort bound, so getAvailablePort must succeed first, and gives each connection its
 * own io_context on a detached thread running one Session. A Session loops: header, an optional
 * 100 Continue, body, handler, write, then back to the header while the connection is kept alive.
 * A body whose declared length is over kMaxFormBody is never read. The handler then sees
 * BodyTooLarge and the connection closes after the answer. Every connection thread reaches the one
 * handler stored in Impl by reference.
 */
#include "web/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <thread>

#include "io/logger.h"
#include "web/form.h"

namespace densora {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A header or body read that stalls past this ends with an error, which closes the connection.
constexpr auto kReadTimeout = std::chrono::seconds(30);
// The timer restarts before each answer is written, so a slow client gets this long to take one
// whole reply.
constexpr auto kWriteTimeout = std::chrono::seconds(120);
constexpr size_t kHeaderLimit = 64 * 1024;

// One connection, served on its own thread with its own I/O context.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // Keeps only a reference to the handler, which must outlive every session.
  Session(tcp::socket socket, const HttpHandler& handler)
      : stream_(std::move(socket)), handler_(handler) {}

  void Start() { ReadHeader(); }

 private:
  // Each request gets a fresh parser because a Beast parser handles one message only, while
  // buffer_ keeps any bytes already read past the previous message.
  void ReadHeader() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The declared length is judged in OnHeader; the limit applies to the
    // body only once it is read (a chunked one may run over it).
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(kReadTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  // The order matters: the length check comes before any 100 Continue. A client that waits for
  // Continue is refused without ever sending an oversized body.
  void OnHeader(beast::error_code ec) {
    if (ec) return Close();
    const auto& req = parser_->get();
    too_large_ = false;
    // Example: a declared length one byte over kMaxFormBody sets too_large_ and goes straight to
    // Handle with the body still on the socket.
    if (parser_->content_length() && *parser_->content_length() > kMaxFormBody) {
      // Not read at all: the answer goes out and the connection closes.
      too_large_ = true;
      return Handle();
    }
    // A request with no body, or with Content-Length 0, is already complete after the header.
    if (parser_->is_done()) return Handle();
    auto expect = req[http::field::expect];
    if (beast::iequals(expect, "100-continue")) {
      // Version 11 is HTTP/1.1. The response is captured in the lambda so it lives until the async
      // write completes.
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
      http::async_write(stream_, *cont,
                        [self = shared_from_this(), cont](beast::error_code ec2, size_t) {
                          if (ec2) return self->Close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    // The real limit is set only here, after the declared length passed, so a chunked body that
    // runs over stops with body_limit.
    parser_->body_limit(kMaxFormBody);
    stream_.expires_after(kReadTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       // An over-long body is not treated as an I/O failure: the handler still
                       // runs, with BodyTooLarge set and no body.
                       if (ec == http::error::body_limit) {
                         self->too_large_ = true;
                       } else if (ec) {
                         return self->Close();
                       }
                       self->Handle();
                     });
  }

  void Handle() {
    // The handler may run for minutes (a processing batch): no timer runs
    // while it works.
    stream_.expires_never();
    auto& req = parser_->get();
    HttpRequest in;
    in.Method.assign(req.method_string().data(), req.method_string().size());
    std::string_view target(req.target().data(), req.target().size());
    size_t q = target.find('?');
    std::string_view raw_path = target.substr(0, q);
    if (q != std::string_view::npos) in.RawQuery = std::string(target.substr(q + 1));
    // A target whose escapes cannot be decoded is kept raw rather than refused.
    if (!UnescapePath(raw_path, &in.Path)) in.Path = std::string(raw_path);
    auto ct = req[http::field::content_type];
    in.ContentType.assign(ct.data(), ct.size());
    in.BodyTooLarge = too_large_;
    // The body is moved out of the parser, which ReadHeader replaces before the next request.
    if (!too_large_) in.Body = std::move(req.body());

    HttpResponse out;
    // Any exception becomes a default HttpResponse, which is an empty 200 answer.
    try {
      out = handler_(in);
    } catch (const std::exception& e) {
      // Handlers report failures as values; this is the last guard so that
      // no request can take the process down.
      Log(std::string("request failed: ") + e.what());
      out = HttpResponse{};
    } catch (...) {
      Log("request failed");
      out = HttpResponse{};
    }

    // After an oversized body, part of it may still be unread on the socket, so such a connection
    // is never reused.
    bool keep_alive = req.keep_alive() && !too_large_;
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(out.Status), req.version());
    if (!out.ContentType.empty()) res->set(http::field::content_type, out.ContentType);
    if (!out.Location.empty()) res->set(http::field::location, out.Location);
    res->keep_alive(keep_alive);
    // A HeadLength of zero or more marks a HEAD answer. The header announces the length the GET
    // body would have, and no body is sent.
    if (out.HeadLength >= 0) {
      res->content_length(static_cast<uint64_t>(out.HeadLength));
    } else {
      res->body() = std::move(out.Body);
      res->content_length(res->body().size());
    }
    stream_.expires_after(kWriteTimeout);
    // On keep-alive the loop goes back to ReadHeader with the same buffer. On an error or close,
    // Close leaves the io_context with no work.
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res, keep_alive](beast::error_code ec, size_t) {
                        if (ec || !keep_alive) return self->Close();
                        self->ReadHeader();
                      });
  }

  // Errors are ignored because the peer may already have closed. Once nothing is pending, run()
  // returns in RunConnection and the thread ends.
  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const HttpHandler& handler_;
  bool too_large_ = false;
};

// Runs this connection's io_context on the current thread until the Session, kept alive only by
// its own shared_from_this captures, has no pending work.
void RunConnection(std::unique_ptr<asio::io_context> ioc, tcp::socket socket,
                   const HttpHandler& handler) {
  try {
    std::make_shared<Session>(std::move(socket), handler)->Start();
    ioc->run();
  } catch (const std::exception& e) {
    Log(std::string("connection failed: ") + e.what());
  }
}

}  // namespace

// The acceptor stays empty until getAvailablePort binds, and Serve refuses to run without it.
struct HttpServer::Impl {
  asio::io_context ioc;
  std::optional<tcp::acceptor> acceptor;
  HttpHandler handler;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {}
HttpServer::~HttpServer() = default;

// Tries IPv6 first with v6_only off, so one listener takes both families. If the IPv6 socket
// cannot be opened, IPv4 is tried. A failed bind, listen or port query skips straight to the next
// port. Port 0 lets the system choose, and the port returned is the one actually bound.
StatusOr<int> HttpServer::getAvailablePort(const std::vector<int>& ports) {
  for (int port : ports) {
    // All interfaces: IPv6 any with IPv4 mapped where the system has IPv6.
    for (bool v6 : {true, false}) {
      beast::error_code ec;
      tcp::acceptor acc(impl_->ioc);
      tcp::endpoint ep(v6 ? tcp::v6() : tcp::v4(), static_cast<unsigned short>(port));
      acc.open(ep.protocol(), ec);
      if (ec) continue;
      // Failures of either option are not checked, because bind overwrites ec.
      if (v6) acc.set_option(asio::ip::v6_only(false), ec);
      acc.set_option(asio::socket_base::reuse_address(true), ec);
      acc.bind(ep, ec);
      if (ec) break;  // taken on this port: try the next port
      acc.listen(asio::socket_base::max_listen_connections, ec);
      if (ec) break;
      int bound = acc.local_endpoint(ec).port();
      if (ec) break;
      impl_->acceptor.emplace(std::move(acc));
      return bound;
    }
  }
  return Status::Error("Unable to find available port");
}

Status HttpServer::Serve(HttpHandler handler) {
  if (!impl_->acceptor) return Status::Error("server is not listening");
  impl_->handler = std::move(handler);
  const HttpHandler& h = impl_->handler;
  for (;;) {
    // Concurrency hint 1: the socket is accepted onto this single-threaded context, so all of a
    // session's handlers run on its one thread.
    auto ioc = std::make_unique<asio::io_context>(1);
    beast::error_code ec;
    tcp::socket socket = impl_->acceptor->accept(*ioc, ec);
    if (ec) {
      // These errors are treated as passing conditions: after 50 ms the loop accepts again. Any
      // other error ends Serve with its message.
      if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
          ec == asio::error::no_memory || ec == asio::error::connection_aborted ||
          ec == asio::error::interrupted) {
        // Out of file descriptors or memory for a moment: wait, go on.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      return Status::Error(ec.message());
    }
    try {
      // std::cref passes the stored handler by reference, not by copy. The thread is detached and
      // never joined. If it cannot be started, the error is logged and accepting goes on.
      std::thread(RunConnection, std::move(ioc), std::move(socket), std::cref(h)).detach();
    } catch (const std::exception& e) {
      Log(std::string("cannot start a connection thread: ") + e.what());
    }
  }
}

}  // namespace densora
