/*
 * Checks form parsing: ParseForm gathers the values of a request's query and, for some methods and
 * content types, its body; ParseUrlEncoded decodes one urlencoded string into FormValues;
 * UnescapePath decodes a path. Requests come from the Request helper and are read back through
 * First, so an absent key compares as nullopt and an empty value as "". The cases fix which
 * requests have their body read, that body values come before query values, how escapes and '+'
 * decode, the body size limit, and that bad escapes are errors.
 */
#include "web/form.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace densora {
namespace {

constexpr char kFormType[] = "application/x-www-form-urlencoded";

// Sets only the fields ParseForm reads; body and content type default so that query-only cases
// stay short.
HttpRequest Request(std::string method, std::string query, std::string body = "",
                    std::string content_type = kFormType) {
  HttpRequest r;
  r.Method = std::move(method);
  r.RawQuery = std::move(query);
  r.Body = std::move(body);
  r.ContentType = std::move(content_type);
  return r;
}

// Turns the pointer that FormValues::First returns into an optional so that EXPECT_EQ can compare
// it with the expected column.
std::optional<std::string> First(const FormValues& f, const std::string& name) {
  const std::string* v = f.First(name);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

// Method names match case-sensitively, so "post" has its body ignored and, with an empty query,
// gives nullopt for both keys. In "decoding", %41 gives 'A', %2b and %2B give '+' and '+' gives a
// space, so b is "A++ c".
TEST(ParseFormTest, QueryAlwaysBodyOnlyForFormPostPutPatch) {
  struct Case {
    const char* name;
    HttpRequest req;
    std::optional<std::string> a, b;
  } cases[] = {
      {"GET query", Request("GET", "a=q&b=2", "a=body"), "q", "2"},
      {"GET body ignored", Request("GET", "", "a=body"), std::nullopt, std::nullopt},
      {"DELETE body ignored", Request("DELETE", "", "a=body"), std::nullopt, std::nullopt},
      {"POST body first", Request("POST", "a=q&b=2", "a=body"), "body", "2"},
      {"PUT body", Request("PUT", "a=q", "a=body"), "body", std::nullopt},
      {"PATCH body", Request("PATCH", "", "a=body"), "body", std::nullopt},
      {"lower-case post", Request("post", "", "a=body"), std::nullopt, std::nullopt},
      {"repeated keys", Request("POST", "a=q1&a=q2", "a=b1&a=b2"), "b1", std::nullopt},
      {"type with parameters",
       Request("POST", "", "a=body", "Application/X-WWW-Form-URLEncoded; charset=UTF-8"), "body",
       std::nullopt},
      {"JSON body ignored", Request("POST", "a=q", "a=body", "application/json"), "q",
       std::nullopt},
      {"no content type", Request("POST", "a=q", "a=body", ""), "q", std::nullopt},
      {"decoding", Request("POST", "b=%41%2b%2B+c", "a=x+y%20z%26"), "x y z&", "A++ c"},
      {"escaped key", Request("GET", "%61=1&b%3D=2"), "1", std::nullopt},
      {"key without value", Request("GET", "a&&b="), "", ""},
      {"empty value kept first", Request("GET", "a=&a=2"), "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusOr<FormValues> f = ParseForm(c.req);
    ASSERT_TRUE(f.ok()) << f.status().message();
    EXPECT_EQ(First(*f, "a"), c.a);
    EXPECT_EQ(First(*f, "b"), c.b);
  }
}

TEST(ParseFormTest, MalformedEscapesAreErrors) {
  for (const char* bad : {"a=%zz", "a=%4", "a=%", "a=x%", "%zz=1", "a=1&b=%g0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseForm(Request("GET", bad)).ok());
    EXPECT_FALSE(ParseForm(Request("POST", "", bad)).ok());
    FormValues f;
    EXPECT_FALSE(ParseUrlEncoded(bad, &f).ok());
  }
  // The other pieces are still read.
  FormValues f;
  // The good piece after the bad one is kept, while the bad key gets no value.
  EXPECT_FALSE(ParseUrlEncoded("a=%zz&b=2", &f).ok());
  EXPECT_EQ(First(f, "b"), "2");
  EXPECT_EQ(First(f, "a"), std::nullopt);
}

TEST(ParseFormTest, BodyAboveTenMebibytesIsRefused) {
  // Two bytes of "a=" plus kMaxFormBody - 2 bytes of 'x' make a body of exactly kMaxFormBody, the
  // largest size accepted.
  std::string body = "a=" + std::string(kMaxFormBody - 2, 'x');  // exactly 10 MiB
  StatusOr<FormValues> ok = ParseForm(Request("POST", "", body));
  ASSERT_TRUE(ok.ok()) << ok.status().message();
  EXPECT_EQ(First(*ok, "a")->size(), kMaxFormBody - 2);

  body += 'x';
  StatusOr<FormValues> big = ParseForm(Request("POST", "", body));
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.status().message(), "http: POST too large");

  // The flag alone is enough for a refusal, even on a PUT with an empty body, and the message
  // still names POST.
  HttpRequest flagged = Request("PUT", "a=1", "");
  flagged.BodyTooLarge = true;
  StatusOr<FormValues> f = ParseForm(flagged);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.status().message(), "http: POST too large");

  // A large body that is not a form is not read at all.
  EXPECT_TRUE(ParseForm(Request("POST", "", body, "text/plain")).ok());
}

TEST(UnescapePathTest, DecodesPercentButKeepsPlus) {
  std::string out;
  ASSERT_TRUE(UnescapePath("/a+b/%2e%2E/c%20d", &out));
  EXPECT_EQ(out, "/a+b/../c d");
  for (const char* bad : {"/%", "/%2", "/%zz"}) EXPECT_FALSE(UnescapePath(bad, &out)) << bad;
}

}  // namespace
}  // namespace densora
