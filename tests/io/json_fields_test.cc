/*
 * Checks the JSON helpers behind the configuration file. DecodeConfiguration applies the keys of
 * one JSON object onto an existing record, FormatJsonDouble prints a double in the shortest text
 * that reads back to the same value, and JsonQuote turns any byte string into a valid JSON string.
 * The decode cases fix key matching, type and range rules, what a failing field leaves behind and
 * which texts are refused outright; the formatting and quoting cases fix the output text.
 */
#include "io/json_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "io/config_file.h"

namespace densora {
namespace {

// Every field non-zero and distinct, so that "changes nothing" and "null
// leaves the field" are visible.
Configuration Baseline() {
  Configuration c;
  c.SrcHeight = 150;
  c.CoreHeight = 10;
  c.Motion = 2;
  c.HeightPxDet = 3000;
  c.WidthPxDet = 2000;
  c.CmPerPx = 0.0127;
  c.Bits = 14;
  c.Nbins = 256;
  c.HeightPxHist = 300;
  c.WidthPxHist = 600;
  c.R = 10;
  c.G = 20;
  c.B = 30;
  c.ThreshFrac = 0.5;
  c.GapMinFrac = 0.6;
  c.GapMaxFrac = 1.2;
  c.Nmass = 2;
  c.FilterSteps = 3;
  c.MaxTheta = 5;
  c.Tmin = 1;
  c.Tedge = 0.2;
  c.BorderPx = 4;
  c.ScaleWidth = 1;
  c.RoiWidth = 2;
  return c;
}

using Edit = void (*)(Configuration&);
// The expected-record edit for cases where decoding must leave the baseline untouched.
void NoChange(Configuration&) {}

// Each case decodes onto a fresh Baseline() and compares the whole record with the baseline plus
// the case's edit, so any field changed by mistake fails the case.
TEST(DecodeConfigurationTest, FollowsTheDecodingRules) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* name;
    const char* json;
    Edit want;  // applied to the baseline: the expected record
    bool error;
  } cases[] = {
      {"empty object", "{}", NoChange, false},
      {"exact key", R"({"Bits":12})", [](Configuration& c) { c.Bits = 12; }, false},
      {"lower-case key", R"({"srcheight":1.5})", [](Configuration& c) { c.SrcHeight = 1.5; },
       false},
      {"upper-case key", R"({"CMPERPX":0.5})", [](Configuration& c) { c.CmPerPx = 0.5; }, false},
      {"escaped key", R"({"B\u0069ts":12})", [](Configuration& c) { c.Bits = 12; }, false},
      {"exact after folded", R"({"bits":12,"Bits":16})", [](Configuration& c) { c.Bits = 16; },
       false},
      {"folded after exact", R"({"Bits":16,"bits":12})", [](Configuration& c) { c.Bits = 12; },
       false},
      {"repeated key", R"({"Bits":12,"Bits":13})", [](Configuration& c) { c.Bits = 13; }, false},
      {"several keys", R"({"R":1,"G":2,"B":3,"Tmin":0.25})",
       [](Configuration& c) {
         c.R = 1;
         c.G = 2;
         c.B = 3;
         c.Tmin = 0.25;
       },
       false},
      {"unknown keys, nested keys not matched",
       R"({"Lstep":1,"Mtx":{"Bits":1},"X":[{"Nbins":1},2,null],"Nbins":5})",
       [](Configuration& c) { c.Nbins = 5; }, false},
      {"null leaves the field", R"({"Bits":null,"Nbins":5})", [](Configuration& c) { c.Nbins = 5; },
       false},
      {"wrong types skipped, rest applied",
       R"({"Bits":"12","Nbins":5,"R":true,"SrcHeight":[1],"CoreHeight":{},"Tmin":3})",
       [](Configuration& c) {
         // A wrong JSON type skips only its field and makes the result an error, while later
         // well-typed keys still apply. Integer fields accept only plain integer literals,
         // refusing 12.5, 1e3 and even 12.0; double fields accept 3 and 25e-2.
         c.Nbins = 5;
         c.Tmin = 3;
       },
       true},
      {"fraction into integer", R"({"Bits":12.5,"Nbins":5})", [](Configuration& c) { c.Nbins = 5; },
       true},
      {"exponent into integer", R"({"Bits":1e3})", NoChange, true},
      {"zero fraction into integer", R"({"Bits":12.0})", NoChange, true},
      {"integer into double", R"({"Tmin":3})", [](Configuration& c) { c.Tmin = 3; }, false},
      {"exponent into double", R"({"Tmin":25e-2})", [](Configuration& c) { c.Tmin = 0.25; }, false},
      {"negative double", R"({"MaxTheta":-2.5})", [](Configuration& c) { c.MaxTheta = -2.5; },
       false},
      {"uint8 bounds", R"({"R":0,"G":255})",
       [](Configuration& c) {
         // R, G and B take whole numbers from 0 to 255; int64 fields accept exactly their extremes
         // and refuse one beyond either end. A double field takes an integer past the uint64
         // range, refuses 1e400 and turns 1e-400 into 0.
         c.R = 0;
         c.G = 255;
       },
       false},
      {"uint8 above 255", R"({"R":256})", NoChange, true},
      {"uint8 below 0", R"({"B":-1})", NoChange, true},
      {"uint8 fraction", R"({"G":1.5})", NoChange, true},
      {"int64 max", R"({"Nbins":9223372036854775807})", [](Configuration& c) { c.Nbins = kMax; },
       false},
      {"int64 min", R"({"Nbins":-9223372036854775808})", [](Configuration& c) { c.Nbins = kMin; },
       false},
      {"int64 max + 1", R"({"Nbins":9223372036854775808})", NoChange, true},
      {"int64 min - 1", R"({"Nbins":-9223372036854775809})", NoChange, true},
      {"beyond uint64", R"({"Nbins":18446744073709551616})", NoChange, true},
      {"huge integer into double", R"({"SrcHeight":18446744073709551616})",
       [](Configuration& c) { c.SrcHeight = 18446744073709551616.0; }, false},
      {"beyond the double range", R"({"SrcHeight":1e400})", NoChange, true},
      {"underflow gives zero", R"({"SrcHeight":1e-400})", [](Configuration& c) { c.SrcHeight = 0; },
       false},
      {"surrounding white space", " \n\t{\"Bits\":12} \r\n", [](Configuration& c) { c.Bits = 12; },
       false},
      {"unterminated", R"({"Bits":12)", NoChange, true},
      {"trailing comma", R"({"Bits":12,})", NoChange, true},
      {"unquoted key", R"({Bits:12})", NoChange, true},
      {"trailing garbage", R"({"Bits":12} x)", NoChange, true},
      {"second value", R"({"Bits":12}{})", NoChange, true},
      {"array", R"([{"Bits":12}])", NoChange, true},
      {"number", "12", NoChange, true},
      {"string", R"("x")", NoChange, true},
      {"boolean", "true", NoChange, true},
      {"top-level null", " null ", NoChange, false},
      {"empty text", "", NoChange, true},
      {"white space only", "  \n", NoChange, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configuration got = Baseline();
    Status s = DecodeConfiguration(c.json, &got);
    Configuration want = Baseline();
    c.want(want);
    // A top-level null succeeds and changes nothing, whereas arrays, scalars, empty or blank text,
    // unterminated objects and trailing content are errors.
    EXPECT_EQ(s.ok(), !c.error) << s.message();
    EXPECT_EQ(got, want);
    if (c.error) {
      EXPECT_FALSE(s.message().empty());
    }
  }
}

// Decoding continues past a type error, so Nbins is set, but the message names only the first
// failing key, Bits, and not the later Tmin.
TEST(DecodeConfigurationTest, ReportsTheFirstTypeError) {
  Configuration cfg;
  Status s = DecodeConfiguration(R"({"Nbins":5,"Bits":"x","Tmin":"y"})", &cfg);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("Bits"), std::string::npos) << s.message();
  EXPECT_EQ(s.message().find("Tmin"), std::string::npos) << s.message();
  EXPECT_EQ(cfg.Nbins, 5);
}

// A number beyond the double range is valid JSON text: only its field is
// refused, the other keys still apply, and an unknown key holding it is
// ignored like any other.
TEST(DecodeConfigurationTest, OverflowingNumberIsATypeErrorOfItsFieldOnly) {
  Configuration cfg;
  Status s = DecodeConfiguration(R"({"SrcHeight":1e400,"Bits":12})", &cfg);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(cfg.Bits, 12);

  Configuration other;
  // A fresh record keeps this case apart from the first one's partial result.
  s = DecodeConfiguration(R"({"Unknown":1e400,"Bits":12})", &other);
  EXPECT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(other.Bits, 12);
}

// Plain form covers magnitudes from 1e-6 up to below 1e21, so 1e-6 prints as 0.000001 and 1e20 in
// full; outside that range exponent form is used, with the sign always written after e. Negative
// zero keeps its sign and whole values get no fraction.
TEST(FormatJsonDoubleTest, ShortestRoundTripInPlainOrExponentForm) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1e-6, "0.000001"},
      {-1e-6, "-0.000001"},
      {0.1, "0.1"},
      {0.0127, "0.0127"},
      {150, "150"},
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e20, "100000000000000000000"},
      {9.99e-7, "9.99e-7"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e-10, "1e-10"},
      {1e-100, "1e-100"},
      {5e-324, "5e-324"},
      {1e21, "1e+21"},
      {-1.5e300, "-1.5e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    std::string got;
    ASSERT_TRUE(FormatJsonDouble(c.in, &got)) << c.want;
    EXPECT_EQ(got, c.want);
  }
  // Infinity and NaN have no JSON form, so the function returns false for each of them.
  std::string out;
  EXPECT_FALSE(FormatJsonDouble(kInf, &out));
  EXPECT_FALSE(FormatJsonDouble(-kInf, &out));
  EXPECT_FALSE(FormatJsonDouble(std::numeric_limits<double>::quiet_NaN(), &out));
}

// Below 1e21 a double that is not an exact short integer still takes only
// its shortest round-trip digits, padded with zeros.
TEST(FormatJsonDoubleTest, LargePlainValuesUseShortestDigits) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {1.2345678901234568e20, "123456789012345680000"},
      {9.999999999999999e20, "999999999999999900000"},
      {3e20, "300000000000000000000"},
  };
  // For example 3e20 has the single shortest digit 3, followed by 20 zeros.
  for (const Case& c : cases) {
    std::string got;
    ASSERT_TRUE(FormatJsonDouble(c.in, &got));
    EXPECT_EQ(got, c.want);
  }
}

// Each output is parsed back, so the check is on what a reader decodes rather than on the escape
// spelling. In these cases every byte of an invalid sequence becomes one U+FFFD, so a truncated
// two-byte sequence gives two.
TEST(JsonQuoteTest, EscapesAndRepairsUtf8) {
  const std::string kFffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string decoded;  // what a JSON reader gets back
  } cases[] = {
      {"", ""},
      {"plain.tif", "plain.tif"},
      {"q\"b\\s/", "q\"b\\s/"},
      {"tab\tnl\ncr\r\x01\x1f", "tab\tnl\ncr\r\x01\x1f"},
      {"<a&b>", "<a&b>"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + kFffd + "b"},
      {"\xE2\x82", kFffd + kFffd},  // truncated sequence
      {"\xE2\x82"
       "A",
       kFffd + kFffd + "A"},                                // broken sequence
      {"\xC0\xAF", kFffd + kFffd},                          // overlong
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    std::string quoted = JsonQuote(c.in);
    SCOPED_TRACE(quoted);
    // With exceptions off, bad input yields a discarded value, so is_string fails the assertion
    // instead of the parser throwing.
    nlohmann::json j = nlohmann::json::parse(quoted, nullptr, /*allow_exceptions=*/false);
    ASSERT_TRUE(j.is_string());
    EXPECT_EQ(j.get<std::string>(), c.decoded);
  }
  // One exact-text check: quote, backslash and newline use their short backslash escapes.
  EXPECT_EQ(JsonQuote("a\"b\\c\n"), R"("a\"b\\c\n")");
}

}  // namespace
}  // namespace densora
