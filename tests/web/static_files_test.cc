/*
 * Checks ServeStatic against a temporary tree. The fixture builds base/static with an index page,
 * a subdirectory holding a subdirectory without an index, and a symlink that points to a file
 * outside the folder, with a secret file beside static; Get builds a GET or HEAD request and
 * serves it from static_. The tests cover content types, index pages, listings, the redirect to a
 * trailing slash, HEAD lengths, 404 for paths that climb out of the folder, 405 for other methods
 * and ContentTypeFor's extension table.
 */
#include "web/static_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "web/form.h"

namespace densora {
namespace {

// base/secret and base/outside.txt beside base/static, which holds
// index.html, sub/a.css, sub/noindex/x.js and link.txt -> ../outside.txt.
class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set and not empty; mkdtemp fills in the XXXXXX in place,
    // which is why it gets templ.data(), so that each test has its own directory.
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/densora-static-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    base_ = templ;
    static_ = base_ + "/static";
    std::filesystem::create_directories(static_ + "/sub/noindex");
    Write(base_ + "/secret", "top secret");
    Write(base_ + "/outside.txt", "outside");
    Write(static_ + "/index.html", "<h1>home</h1>");
    Write(static_ + "/sub/a.css", "body{}");
    Write(static_ + "/sub/noindex/x.js", "x();");
    // The link target is relative to the link's own directory, so it resolves to base/outside.txt,
    // outside the served folder.
    ASSERT_EQ(::symlink("../outside.txt", (static_ + "/link.txt").c_str()), 0);
  }
  // Removing base removes static, the secret file and the link together.
  void TearDown() override { std::filesystem::remove_all(base_); }

  static void Write(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement, before any test
    // reads the file.
    std::ofstream(path, std::ios::binary) << text;
  }
  // Path goes in as given, without unescaping, so encoded paths must be decoded by the test first.
  HttpResponse Get(const std::string& path, const std::string& method = "GET") {
    HttpRequest req;
    req.Method = method;
    req.Path = path;
    return ServeStatic(req, static_);
  }

  std::string base_, static_;
};

TEST_F(StaticFilesTest, ServesFilesIndexRedirectsAndListings) {
  struct Case {
    const char* path;
    int status;
    const char* type;  // nullptr: not checked
    const char* body;  // a part of the body
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<h1>home</h1>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<h1>home</h1>"},
      {"/sub/a.css", 200, "text/css; charset=utf-8", "body{}"},
      {"/sub/./a.css", 200, "text/css; charset=utf-8", "body{}"},
      {"//sub//a.css", 200, "text/css; charset=utf-8", "body{}"},
      {"/sub/noindex/x.js", 200, "text/javascript; charset=utf-8", "x();"},
      {"/link.txt", 200, "text/plain; charset=utf-8", "outside"},  // links are followed
      {"/sub/", 200, "text/html; charset=utf-8", "noindex/"},
      {"/sub/noindex/", 200, "text/html; charset=utf-8", "x.js"},
      {"/missing.html", 404, nullptr, ""},
      {"/sub/missing/", 404, nullptr, ""},
  };
  // An empty expected body always passes the find check, because find("") returns 0, so the 404
  // cases check only the status.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpResponse r = Get(c.path);
    EXPECT_EQ(r.Status, c.status);
    if (c.type) {
      EXPECT_EQ(r.ContentType, c.type);
    }
    EXPECT_NE(r.Body.find(c.body), std::string::npos) << r.Body;
  }
  // index.html sits in the parent folder, so its absence shows that the listing is of /sub/ alone.
  HttpResponse listing = Get("/sub/");
  EXPECT_NE(listing.Body.find("a.css"), std::string::npos);
  EXPECT_EQ(listing.Body.find("index.html"), std::string::npos);

  // A directory named without its trailing slash is redirected to the same path with "/" appended.
  for (const char* dir : {"/sub", "/sub/noindex"}) {
    HttpResponse r = Get(dir);
    EXPECT_EQ(r.Status, 301) << dir;
    EXPECT_EQ(r.Location, std::string(dir) + "/");
  }
}

TEST_F(StaticFilesTest, HeadGivesTheLengthWithoutBody) {
  for (const char* path : {"/", "/sub/a.css", "/sub/"}) {
    HttpResponse get = Get(path);
    HttpResponse head = Get(path, "HEAD");
    EXPECT_EQ(head.Status, 200) << path;
    EXPECT_EQ(head.ContentType, get.ContentType) << path;
    EXPECT_TRUE(head.Body.empty()) << path;
    // HEAD reports in HeadLength the size the GET body would have.
    EXPECT_EQ(head.HeadLength, static_cast<long long>(get.Body.size())) << path;
  }
}

TEST_F(StaticFilesTest, NothingOutsideTheFolderIsReachable) {
  std::string decoded;
  // The encoded dots decode to a literal "..", which must be refused just like one typed directly.
  ASSERT_TRUE(UnescapePath("/%2e%2e/secret", &decoded));
  ASSERT_EQ(decoded, "/../secret");
  for (const std::string& path :
       {std::string("/../secret"), std::string("/sub/../../secret"), std::string("../secret"),
        std::string("/sub/noindex/../../../secret"), std::string("/./../../secret"),
        std::string("/../static/index.html"), std::string("/secret"), decoded,
        std::string("/index.html\0/../../secret", 25)}) {
    HttpResponse r = Get(path);
    EXPECT_EQ(r.Status, 404) << path;
    EXPECT_EQ(r.Body.find("top secret"), std::string::npos) << path;
  }
}

TEST_F(StaticFilesTest, OnlyGetAndHead) {
  // "get" in lower case is refused too, so method names match case-sensitively.
  for (const char* method : {"POST", "PUT", "DELETE", "get"}) {
    HttpResponse r = Get("/", method);
    EXPECT_EQ(r.Status, 405) << method;
    EXPECT_EQ(r.Body.find("home"), std::string::npos) << method;
  }
}

// A missing root folder gives a plain 404 for every path, the index included.
TEST_F(StaticFilesTest, MissingStaticFolderIsNotFound) {
  std::filesystem::remove_all(static_);
  EXPECT_EQ(Get("/").Status, 404);
  EXPECT_EQ(Get("/index.html").Status, 404);
}

// Extensions match case-insensitively; "dir.d/noext" shows that a dot in a directory name is not
// taken for an extension.
TEST(ContentTypeForTest, ByExtension) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"a.html", "text/html; charset=utf-8"},
      {"A.HTML", "text/html; charset=utf-8"},
      {"s.css", "text/css; charset=utf-8"},
      {"m.js", "text/javascript; charset=utf-8"},
      {"d.json", "application/json"},
      {"i.png", "image/png"},
      {"i.svg", "image/svg+xml"},
      {"favicon.ico", "image/x-icon"},
      {"noext", "application/octet-stream"},
      {"dir.d/noext", "application/octet-stream"},
      {"x.unknown", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentTypeFor(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace densora
