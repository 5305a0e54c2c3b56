/*
 * Uses one table of JSON key names and Configuration member pointers for both directions. Decoding
 * hands the table to the shared decoder. Encoding walks the table in order and writes each member
 * by its type. The file functions put these together with whole-file reading and atomic
 * replacement.
 */
#include "io/config_file.h"

#include "io/atomic_file.h"
#include "io/json_fields.h"
#include "io/whole_file.h"

namespace densora {
namespace {

using C = Configuration;
// Each entry's order here fixes the key order of the written JSON.
const JsonField<Configuration> kFields[] = {
    {"SrcHeight", &C::SrcHeight},
    {"CoreHeight", &C::CoreHeight},
    {"Motion", &C::Motion},
    {"HeightPxDet", &C::HeightPxDet},
    {"WidthPxDet", &C::WidthPxDet},
    {"CmPerPx", &C::CmPerPx},
    {"Bits", &C::Bits},
    {"Nbins", &C::Nbins},
    {"HeightPxHist", &C::HeightPxHist},
    {"WidthPxHist", &C::WidthPxHist},
    {"R", &C::R},
    {"G", &C::G},
    {"B", &C::B},
    {"ThreshFrac", &C::ThreshFrac},
    {"GapMinFrac", &C::GapMinFrac},
    {"GapMaxFrac", &C::GapMaxFrac},
    {"Nmass", &C::Nmass},
    {"FilterSteps", &C::FilterSteps},
    {"MaxTheta", &C::MaxTheta},
    {"Tmin", &C::Tmin},
    {"Tedge", &C::Tedge},
    {"BorderPx", &C::BorderPx},
    {"ScaleWidth", &C::ScaleWidth},
    {"RoiWidth", &C::RoiWidth},
};

}  // namespace

Status DecodeConfiguration(std::string_view text, Configuration* cfg) {
  return DecodeJsonInto(text, kFields, cfg);
}

StatusOr<std::string> ConfigurationToJson(const Configuration& cfg) {
  std::string out = "{";
  bool first = true;
  for (const auto& f : kFields) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += f.Name;
    out += "\":";
    // f.Member holds a member pointer of one of several types; the lambda picks the formatting for
    // that pointer's member type and returns false only when a double cannot be written.
    bool ok = std::visit(
        [&](auto member) {
          const auto& v = cfg.*member;
          using T = std::remove_cvref_t<decltype(v)>;
          if constexpr (std::is_same_v<T, double>) {
            return FormatJsonDouble(v, &out);
          } else if constexpr (std::is_same_v<T, std::string>) {
            out += JsonQuote(v);
            return true;
          } else {
            // Every other member type is written as a decimal integer through int64_t.
            out += std::to_string(static_cast<int64_t>(v));
            return true;
          }
        },
        f.Member);
    if (!ok) {
      return Status::Error(std::string("json: unsupported value in field ") + f.Name);
    }
  }
  out += '}';
  return out;
}

Status readConfigFromFile(const std::string& path, Configuration* cfg) {
  *cfg = Configuration{};
  // The record was reset first, so a read failure leaves it all zero.
  StatusOr<std::string> text = ReadWholeFile(path);
  if (!text.ok()) return text.status();
  return DecodeConfiguration(*text, cfg);
}

Status saveConfigToFile(const std::string& path, const Configuration& cfg) {
  StatusOr<std::string> text = ConfigurationToJson(cfg);
  if (!text.ok()) return text.status();
  // With sync set, the data is flushed to disk before the rename, so the new name never points at
  // content that has not been written.
  return WriteFileAtomically(path, *text, 0644, /*sync=*/true);
}

}  // namespace densora
