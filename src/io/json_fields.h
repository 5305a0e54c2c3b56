// Decoding a JSON object into the fields of a plain record, by the rules
// that bind every JSON input of the program (setup file, setup changes,
// processing settings):
//  - the text is exactly one JSON value; malformed text or anything after
//    it is an error and changes nothing;
//  - a top-level value that is not an object is an error and changes
//    nothing; a top-level null is no error and changes nothing;
//  - keys match a field name exactly, failing that without regard to ASCII
//    letter case; unknown keys are ignored; a repeated key takes its last
//    value (keys are applied in the order they stand in the text);
//  - null leaves a field unchanged;
//  - a value that does not fit its field leaves that field unchanged,
//    decoding goes on, and the first such error is returned at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/status.h"

namespace densora {

// One top-level member of a JSON object, in text order.
struct JsonMember {
  enum class Kind { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  std::string Key;
  Kind Type = Kind::Null;
  int64_t Int = 0;
  uint64_t Uint = 0;
  double Float = 0;
  std::string Str;
};

// Parses `text` into its top-level members. `is_null` is set for a
// top-level null (no members). Fails on malformed text or a non-object.
Status ParseJsonObject(std::string_view text, std::vector<JsonMember>* members, bool* is_null);

// A field of a record, by the member it fills.
template <typename Record>
struct JsonField {
  const char* Name;
  std::variant<double Record::*, int64_t Record::*, uint8_t Record::*, std::string Record::*>
      Member;
};

// Value conversions; each returns false when the value does not fit.
bool JsonToDouble(const JsonMember& m, double* out);
bool JsonToInt64(const JsonMember& m, int64_t* out);
bool JsonToUint8(const JsonMember& m, uint8_t* out);
bool JsonToString(const JsonMember& m, std::string* out);
std::string JsonTypeError(const JsonMember& m, std::string_view field, std::string_view type);
bool EqualsFoldAscii(std::string_view a, std::string_view b);

template <typename Record, size_t N>
Status DecodeJsonInto(std::string_view text, const JsonField<Record> (&fields)[N], Record* rec) {
  std::vector<JsonMember> members;
  bool is_null = false;
  Status parsed = ParseJsonObject(text, &members, &is_null);
  if (!parsed.ok() || is_null) return parsed;
  Status first_error;
  for (const JsonMember& m : members) {
    const JsonField<Record>* field = nullptr;
    for (const auto& f : fields) {
      if (m.Key == f.Name) {
        field = &f;
        break;
      }
    }
    if (field == nullptr) {
      for (const auto& f : fields) {
        if (EqualsFoldAscii(m.Key, f.Name)) {
          field = &f;
          break;
        }
      }
    }
    if (field == nullptr || m.Type == JsonMember::Kind::Null) continue;
    bool fits = std::visit(
        [&](auto member) {
          using T = std::remove_reference_t<decltype(rec->*member)>;
          T value{};
          bool ok;
          if constexpr (std::is_same_v<T, double>) {
            ok = JsonToDouble(m, &value);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            ok = JsonToInt64(m, &value);
          } else if constexpr (std::is_same_v<T, uint8_t>) {
            ok = JsonToUint8(m, &value);
          } else {
            ok = JsonToString(m, &value);
          }
          if (ok) rec->*member = std::move(value);
          return ok;
        },
        field->Member);
    if (!fits && first_error.ok()) {
      const char* type = std::visit(
          [](auto member) -> const char* {
            using T = std::remove_reference_t<decltype(std::declval<Record&>().*member)>;
            if constexpr (std::is_same_v<T, double>) return "float64";
            if constexpr (std::is_same_v<T, int64_t>) return "int64";
            if constexpr (std::is_same_v<T, uint8_t>) return "uint8";
            return "string";
          },
          field->Member);
      first_error = Status::Error(JsonTypeError(m, field->Name, type));
    }
  }
  return first_error;
}

// Shortest text that reads back to the same double: plain notation for 0
// and magnitudes in [1e-6, 1e21), exponent notation otherwise ("1e-7",
// "1e+21"). Not-finite values have no JSON form: returns false.
bool FormatJsonDouble(double x, std::string* out);

// A JSON string literal of `s`; bytes that are not valid UTF-8 become
// U+FFFD.
std::string JsonQuote(std::string_view s);

}  // namespace densora
