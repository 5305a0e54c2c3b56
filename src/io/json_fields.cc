/*
 * Parses JSON text into a flat list of top-level members through the library's SAX interface and
 * converts members to field types with fixed error messages. Before parsing, number literals too
 * large for a double are replaced by a special string, so the parser accepts the text and only
 * that field fails conversion. MemberCollector records each top-level key with its value's kind,
 * and the numeric or string value where there is one. The conversion helpers read that record. The
 * file also provides ASCII case-insensitive comparison and the number and string formatting used
 * when writing JSON.
 */
#include "io/json_fields.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace densora {
namespace {

using Kind = JsonMember::Kind;

// Stands in for a number literal beyond the double range, which the JSON
// parser would refuse outright: such a number is only a type error of its
// own field. Only a text that spells out this odd string could collide with it.
constexpr std::string_view kOverflowToken = "\"\\u0000overflow\"";
// The parser's decoded form of kOverflowToken: a NUL byte followed by "overflow", 9 bytes in all.
constexpr std::string_view kOverflowValue = std::string_view("\0overflow", 9);

// Collects the members of a top-level object in text order; nested values
// are only noted as arrays or objects.
class MemberCollector : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Top-level members in text order; a key seen twice appears twice.
  std::vector<JsonMember> members;
  // Set when the whole text is the literal null, which ParseJsonObject accepts as an object with
  // no members.
  bool top_is_null = false;
  bool top_not_object = false;
  std::string top_type;
  std::string error;

  bool null() override { return Scalar(Kind::Null, "null"); }
  bool boolean(bool) override { return Scalar(Kind::Bool, "bool"); }
  bool number_integer(number_integer_t v) override {
    if (!Scalar(Kind::Integer, "number")) return false;
    // Here() is false for nested numbers, so only a top-level member receives the value.
    if (Here()) members.back().Int = v;
    return true;
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (!Scalar(Kind::Unsigned, "number")) return false;
    if (Here()) members.back().Uint = v;
    return true;
  }
  bool number_float(number_float_t v, const string_t&) override {
    if (!Scalar(Kind::Float, "number")) return false;
    if (Here()) members.back().Float = v;
    return true;
  }
  bool string(string_t& s) override {
    if (s == kOverflowValue) {
      // A number beyond the double range: fits no field.
      if (!Scalar(Kind::Float, "number")) return false;
      // HUGE_VAL is not finite, so JsonToDouble later refuses it and the field gets a type error.
      if (Here()) members.back().Float = HUGE_VAL;
      return true;
    }
    if (!Scalar(Kind::String, "string")) return false;
    if (Here()) members.back().Str = s;
    return true;
  }
  // Binary values are reported as arrays.
  bool binary(binary_t&) override { return Scalar(Kind::Array, "binary"); }
  bool start_object(std::size_t) override { return Open(Kind::Object, "object"); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Kind::Array, "array"); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    // Keys of nested objects are ignored; only a depth-1 key waits for its value.
    if (depth_ == 1) {
      pending_key_ = k;
      has_key_ = true;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // Keeping the message and returning false makes sax_parse stop and report failure.
    error = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (!error.empty() && error.front() == '[') {
      size_t close = error.find("] ");
      if (close != std::string::npos) error.erase(0, close + 2);
    }
    return false;
  }

 private:
  // True when the value just added is a top-level member.
  bool Here() const { return depth_ == 1 && just_added_; }

  // At depth 0 the value is the whole document. At depth 1 it becomes a member only if a key is
  // pending; deeper values are dropped.
  bool Scalar(Kind kind, const char* name) {
    just_added_ = false;
    if (depth_ == 0) {
      if (kind == Kind::Null) {
        top_is_null = true;
      } else {
        top_not_object = true;
        top_type = name;
      }
      return true;
    }
    if (depth_ == 1 && has_key_) {
      {
        JsonMember m;
        m.Key = std::move(pending_key_);
        m.Type = kind;
        members.push_back(std::move(m));
      }
      has_key_ = false;
      just_added_ = true;
    }
    return true;
  }
  bool Open(Kind kind, const char* name) {
    just_added_ = false;
    // The document's own object takes depth from 0 to 1; any other top-level container is an
    // error.
    if (depth_ == 0 && kind != Kind::Object) {
      top_not_object = true;
      top_type = name;
    } else if (depth_ == 1 && has_key_) {
      {
        JsonMember m;
        m.Key = std::move(pending_key_);
        m.Type = kind;
        members.push_back(std::move(m));
      }
      has_key_ = false;
    }
    ++depth_;
    return true;
  }
  bool Close() {
    just_added_ = false;
    // Each Close matches an Open, so after the top-level object ends the depth is 0 again.
    --depth_;
    return true;
  }

  int depth_ = 0;
  std::string pending_key_;
  bool has_key_ = false;
  // True only between adding a scalar member and the next event, so a value cannot be stored into
  // an older member.
  bool just_added_ = false;
};

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "bool";
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Float:
      return "number";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "array";
    case Kind::Object:
      return "object";
  }
  // Reached only for a value outside the listed kinds.
  return "value";
}

// Replaces every number literal outside strings whose value overflows a
// double by kOverflowToken; returns false when there is none.
bool ReplaceOverflowingNumbers(std::string_view text, std::string* out) {
  bool replaced = false;
  bool in_string = false;
  size_t i = 0;
  std::string result;
  while (i < text.size()) {
    char c = text[i];
    if (in_string) {
      result += c;
      if (c == '\\' && i + 1 < text.size()) {
        result += text[i + 1];
        i += 2;
        continue;
      }
      if (c == '"') in_string = false;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = true;
      result += c;
      ++i;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      size_t j = i + 1;
      // The scan is greedy and loose; for example "-1e400" is one literal, and strtod reads as
      // much of it as forms a number.
      while (j < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.' ||
              text[j] == 'e' || text[j] == 'E' || text[j] == '+' || text[j] == '-')) {
        ++j;
      }
      std::string literal(text.substr(i, j - i));
      double v = std::strtod(literal.c_str(), nullptr);
      // strtod gives infinity for values beyond the double range, such as 1e400; these are the
      // only literals replaced.
      if (std::isinf(v)) {
        result.append(kOverflowToken);
        replaced = true;
      } else {
        result.append(literal);
      }
      i = j;
      continue;
    }
    result += c;
    ++i;
  }
  // out is left untouched when nothing was replaced, so the caller parses the original text
  // without copying it.
  if (replaced) *out = std::move(result);
  return replaced;
}

}  // namespace

Status ParseJsonObject(std::string_view text, std::vector<JsonMember>* members, bool* is_null) {
  std::string patched;
  // text now views patched, which lives until the end of this function and so outlives the parse.
  if (ReplaceOverflowingNumbers(text, &patched)) text = patched;
  MemberCollector collector;
  // With strict set, anything but whitespace after the value is a parse error.
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &collector,
                                      nlohmann::json::input_format_t::json, true);
  if (!ok) {
    // The collector's message is used when it has one; otherwise a general one.
    return Status::Error(collector.error.empty() ? "invalid JSON" : collector.error);
  }
  // A null document passes here, and the caller sees is_null with no members.
  if (collector.top_not_object) {
    return Status::Error("JSON: cannot decode " + collector.top_type + " into an object");
  }
  *is_null = collector.top_is_null;
  *members = std::move(collector.members);
  return Status::Ok();
}

bool JsonToDouble(const JsonMember& m, double* out) {
  switch (m.Type) {
    case Kind::Integer:
      *out = static_cast<double>(m.Int);
      return true;
    case Kind::Unsigned:
      *out = static_cast<double>(m.Uint);
      return true;
    case Kind::Float:
      if (!std::isfinite(m.Float)) return false;  // beyond the double range
      *out = m.Float;
      return true;
    default:
      return false;
  }
}

bool JsonToInt64(const JsonMember& m, int64_t* out) {
  switch (m.Type) {
    case Kind::Integer:
      *out = m.Int;
      return true;
    case Kind::Unsigned:
      // Values from 2^63 up do not fit int64_t.
      if (m.Uint > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
      *out = static_cast<int64_t>(m.Uint);
      return true;
    default:
      return false;  // fractions, exponents and huge literals alike
  }
}

bool JsonToUint8(const JsonMember& m, uint8_t* out) {
  int64_t v = 0;
  // For example 256, -1 and 3.0 are all refused; 3.0 arrives as a Float, which JsonToInt64
  // rejects.
  if (!JsonToInt64(m, &v) || v < 0 || v > 255) return false;
  *out = static_cast<uint8_t>(v);
  return true;
}

bool JsonToString(const JsonMember& m, std::string* out) {
  if (m.Type != Kind::String) return false;
  *out = m.Str;
  return true;
}

std::string JsonTypeError(const JsonMember& m, std::string_view field, std::string_view type) {
  std::string what = KindName(m.Type);
  // Integers show their value, so 300 read into a uint8 field gives "number 300". Floats show only
  // "number".
  if (m.Type == Kind::Integer || m.Type == Kind::Unsigned || m.Type == Kind::Float) {
    what = "number";
    if (m.Type == Kind::Integer) what += " " + std::to_string(m.Int);
    if (m.Type == Kind::Unsigned) what += " " + std::to_string(m.Uint);
  }
  return "JSON: cannot decode " + what + " into field " + std::string(field) + " of type " +
         std::string(type);
}

// Only A to Z are folded; all other bytes, including every byte of a multi-byte character, must
// match exactly.
bool EqualsFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool FormatJsonDouble(double x, std::string* out) {
  if (!std::isfinite(x)) return false;
  // The shortest digits that read back to x, from the scientific form.
  char buf[64];
  // to_chars with a format but no precision gives the shortest digits that read back to x.
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  const double a = std::fabs(x);
  // Magnitudes from 1e-6 up to but not including 1e21, and zero, are written in plain notation;
  // all others stay scientific.
  if (a == 0 || (a >= 1e-6 && a < 1e21)) {
    // Plain notation with the same digits: "1.2345e+20" -> "123450000000000000000".
    size_t e = sci.find('e');
    int exp10 = std::stoi(sci.substr(e + 1));
    std::string mant = sci.substr(0, e);
    bool neg = mant[0] == '-';
    if (neg) mant.erase(0, 1);
    std::string digits;
    for (char c : mant) {
      if (c != '.') digits += c;
    }
    std::string plain;
    // For example "1.5e-03" gives digits 15 and point -2, so "0.0015"; "1.25e+02" gives point 3
    // and "125"; "1.25e+00" gives point 1 and "1.25".
    int point = exp10 + 1;  // digits before the decimal point
    if (point <= 0) {
      plain = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
      plain = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    } else {
      plain = digits.substr(0, static_cast<size_t>(point)) + "." +
              digits.substr(static_cast<size_t>(point));
    }
    if (neg) out->push_back('-');
    out->append(plain);
    return true;
  }
  // "1e-07" -> "1e-7": no leading zero in a two-digit negative exponent.
  size_t n = sci.size();
  // Matches only an exponent of the form e-0d; "1e-100" and "1e+21" are left unchanged.
  if (n >= 4 && sci[n - 4] == 'e' && sci[n - 3] == '-' && sci[n - 2] == '0') {
    sci.erase(n - 2, 1);
  }
  out->append(sci);
  return true;
}

std::string JsonQuote(std::string_view s) {
  std::string out = "\"";
  static const char* kHex = "0123456789abcdef";
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // Validate one UTF-8 sequence; anything else becomes U+FFFD.
    size_t len = 0;
    uint32_t cp = 0;
    // C0, C1 and F5 to FF never start a valid sequence, and neither does a continuation byte 80 to
    // BF; len stays 0 for all of them.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    }
    // A sequence cut off by the end of the string is invalid.
    bool valid = len > 0 && i + len <= s.size();
    for (size_t k = 1; valid && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (valid) {
      // Overlong three- and four-byte forms, surrogates and code points above U+10FFFF are
      // rejected.
      if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
          (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
        valid = false;
      }
    }
    if (!valid) {
      out += "\xEF\xBF\xBD";
      // Only the lead byte is consumed, so the bytes after it are checked again as new sequences.
      ++i;
      continue;
    }
    // U+2028 and U+2029 are valid in JSON but end a line in JavaScript source, so they are
    // escaped.
    if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace densora
