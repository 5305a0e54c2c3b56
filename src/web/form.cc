/*
 * Decodes URL-encoded form data into a map from each name to its values, kept in the order they
 * arrive. ParseForm reads the body only for POST, PUT or PATCH with the form media type, then
 * always the query, so body values come first in each list. Pieces with a bad escape are dropped,
 * parsing goes on, and only the first error is returned.
 */
#include "web/form.h"

#include <cctype>

namespace densora {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(std::string_view in, bool plus_is_space, std::string* out) {
  out->clear();
  out->reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // An escape needs two more characters: "%4" at the end fails, while "%41" is accepted.
      if (i + 2 >= in.size()) return false;
      int hi = HexValue(in[i + 1]);
      int lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // "%2B" gives 2 * 16 + 11 = 43, which is '+'.
      out->push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out->push_back(' ');
    } else {
      out->push_back(c);
    }
  }
  return true;
}

// Keeps what comes before any parameters, with blanks trimmed: " text/html; charset=utf-8" gives
// "text/html".
std::string_view MediaType(std::string_view content_type) {
  size_t semi = content_type.find(';');
  std::string_view t = content_type.substr(0, semi);
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

bool IsFormType(std::string_view content_type) {
  std::string lower(MediaType(content_type));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "application/x-www-form-urlencoded";
}

}  // namespace

const std::string* FormValues::First(const std::string& name) const {
  auto it = fields_.find(name);
  if (it == fields_.end() || it->second.empty()) return nullptr;
  return &it->second.front();
}

Status ParseUrlEncoded(std::string_view text, FormValues* form) {
  Status first_error;
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // "a=1&&b=2" yields an empty piece between the two ampersands, and it is skipped.
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    std::string_view raw_key = piece.substr(0, eq);
    // A piece without '=' such as "flag" adds the key with an empty value.
    std::string_view raw_value = eq == std::string_view::npos ? "" : piece.substr(eq + 1);
    std::string key, value;
    if (!Unescape(raw_key, true, &key)) {
      if (first_error.ok())
        first_error = Status::Error("invalid URL escape in \"" + std::string(raw_key) + "\"");
      continue;
    }
    if (!Unescape(raw_value, true, &value)) {
      if (first_error.ok())
        first_error = Status::Error("invalid URL escape in \"" + std::string(raw_value) + "\"");
      continue;
    }
    form->Add(std::move(key), std::move(value));
  }
  return first_error;
}

StatusOr<FormValues> ParseForm(const HttpRequest& req) {
  FormValues form;
  Status body_status;
  if ((req.Method == "POST" || req.Method == "PUT" || req.Method == "PATCH") &&
      IsFormType(req.ContentType)) {
    // Refused before parsing, so an oversized body adds no fields at all.
    if (req.BodyTooLarge || req.Body.size() > kMaxFormBody) {
      return Status::Error("http: POST too large");
    }
    body_status = ParseUrlEncoded(req.Body, &form);
  }
  Status query_status = ParseUrlEncoded(req.RawQuery, &form);
  // The query is parsed even when the body failed, but the body's error is reported first.
  if (!body_status.ok()) return body_status;
  if (!query_status.ok()) return query_status;
  return form;
}

// Paths keep '+' as a literal plus; only percent escapes are decoded.
bool UnescapePath(std::string_view in, std::string* out) { return Unescape(in, false, out); }

}  // namespace densora
