/*
 * Answers GET and HEAD for files below static_dir, looked up with stat on every request. The path
 * is cleaned as a rooted path and joined to the folder. A directory without its trailing slash is
 * redirected; one with it is answered with its regular index.html, or else an HTML listing escaped
 * through UrlEscape and HtmlEscape. HEAD builds the same body as GET, records its size in
 * HeadLength and drops it. Failures become short plain-text answers through Plain.
 */
#include "web/static_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "io/paths.h"
#include "io/whole_file.h"

namespace densora {
namespace {

// Appends a newline to the text.
HttpResponse Plain(int status, const std::string& text) {
  HttpResponse r;
  r.Status = status;
  r.ContentType = "text/plain; charset=utf-8";
  r.Body = text + "\n";
  return r;
}

// Covers text and both kinds of quoted attribute. All other bytes, UTF-8 included, pass through
// unchanged.
std::string HtmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Keeps letters, digits and -_.~ and turns every other byte, '/' included, into %XX with uppercase
// hex. For example, a space becomes %20.
std::string UrlEscape(const std::string& s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Lists every entry but . and .., sorted bytewise, and appends '/' to directories. stat follows
// symbolic links, so a link to a folder is marked too. If the folder cannot be opened, the answer
// is 500.
HttpResponse Listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) name += "/";
      names.push_back(name);
    }
    ::closedir(d);
  } else {
    return Plain(500, "Error reading directory");
  }
  std::sort(names.begin(), names.end());
  HttpResponse r;
  r.ContentType = "text/html; charset=utf-8";
  r.Body = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const std::string& n : names) {
    r.Body += "<a href=\"" + UrlEscape(n) + "\">" + HtmlEscape(n) + "</a>\n";
  }
  r.Body += "</pre>\n";
  return r;
}

}  // namespace

// Uses the last dot only when it comes after the last slash, so "a.b/c" has no extension. The
// extension is lowercased first, so "X.PNG" gives image/png; anything unlisted gives
// application/octet-stream.
std::string ContentTypeFor(const std::string& name) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".tif", "image/tiff"},
      {".tiff", "image/tiff"},
      {".wasm", "application/wasm"},
  };
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [e, type] : kTypes) {
      if (ext == e) return type;
    }
  }
  return "application/octet-stream";
}

HttpResponse ServeStatic(const HttpRequest& req, const std::string& static_dir) {
  if (req.Method != "GET" && req.Method != "HEAD") {
    return Plain(405, "405 method not allowed");
  }
  // A NUL byte would cut short the C string given to stat, so such paths are answered as not
  // found.
  if (req.Path.find('\0') != std::string::npos) return Plain(404, "404 page not found");
  // A rooted clean path has no ".." left in it, so the join stays inside.
  std::string clean = CleanPath("/" + req.Path);
  // substr(1) drops the leading '/' of the cleaned path before the join.
  std::string path = JoinPath(static_dir, clean.substr(1));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Plain(404, "404 page not found");

  HttpResponse r;
  if (S_ISDIR(st.st_mode)) {
    // The slash test uses the raw request path, but the Location uses the cleaned one. The root
    // redirects to "/" rather than "//".
    if (req.Path.empty() || req.Path.back() != '/') {
      // Relative links inside the folder need the trailing slash.
      r.Status = 301;
      r.Location = clean == "/" ? "/" : clean + "/";
      return r;
    }
    std::string index = path + "/index.html";
    struct stat ist {};
    // The index must be a regular file; a folder named index.html falls back to the listing.
    if (::stat(index.c_str(), &ist) == 0 && S_ISREG(ist.st_mode)) {
      path = index;
    } else {
      r = Listing(path);
      if (req.Method == "HEAD") {
        r.HeadLength = static_cast<long long>(r.Body.size());
        r.Body.clear();
      }
      return r;
    }
  } else if (!S_ISREG(st.st_mode)) {
    return Plain(404, "404 page not found");
  }
  StatusOr<std::string> content = ReadWholeFile(path);
  // Every read failure, permission or otherwise, is answered 403.
  if (!content.ok()) return Plain(403, "403 Forbidden");
  r.Body = std::move(*content);
  // The type comes from the resolved path, so a served index.html gets text/html.
  r.ContentType = ContentTypeFor(path);
  if (req.Method == "HEAD") {
    r.HeadLength = static_cast<long long>(r.Body.size());
    r.Body.clear();
  }
  return r;
}

}  // namespace densora
