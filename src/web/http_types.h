// Requests and answers as the handlers see them, free of the HTTP
// library's types so that only the server itself includes it.
#pragma once

#include <string>

namespace densora {

struct HttpRequest {
  std::string Method;       // exactly as sent, letter case included
  std::string Path;         // percent-decoded path of the target
  std::string RawQuery;     // the target after "?", undecoded
  std::string ContentType;  // the Content-Type header, if any
  std::string Body;
  bool BodyTooLarge = false;  // the body was over the limit and not read
};

struct HttpResponse {
  int Status = 200;
  std::string ContentType;  // empty: no Content-Type header
  std::string Location;     // for redirects
  std::string Body;
  long long HeadLength = -1;  // for HEAD: the length the GET answer would have
};

}  // namespace densora
