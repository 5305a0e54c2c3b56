#include "synth/synth_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace densora::synth {

const std::string_view kDemoSetup =
    R"({"SrcHeight":70,"CoreHeight":8,"Motion":2,"HeightPxDet":2048,"WidthPxDet":2048,)"
    R"("CmPerPx":0.0139,"Bits":16,"Nbins":256,"HeightPxHist":200,"WidthPxHist":512,)"
    R"("R":40,"G":90,"B":160,"ThreshFrac":0.6,"GapMinFrac":0.5,"GapMaxFrac":1.5,"Nmass":2,)"
    R"("FilterSteps":3,"MaxTheta":10,"Tmin":0.5,"Tedge":0.2,"BorderPx":4,"ScaleWidth":0.5,)"
    R"("RoiWidth":1})";

namespace {

using Json = nlohmann::json;

struct DoubleKey {
  const char* Name;
  double Configuration::*Field;
};
struct IntKey {
  const char* Name;
  int64_t Configuration::*Field;
};
struct ByteKey {
  const char* Name;
  uint8_t Configuration::*Field;
};

constexpr DoubleKey kDoubles[] = {
    {"SrcHeight", &Configuration::SrcHeight},   {"CoreHeight", &Configuration::CoreHeight},
    {"Motion", &Configuration::Motion},         {"CmPerPx", &Configuration::CmPerPx},
    {"ThreshFrac", &Configuration::ThreshFrac}, {"GapMinFrac", &Configuration::GapMinFrac},
    {"GapMaxFrac", &Configuration::GapMaxFrac}, {"Nmass", &Configuration::Nmass},
    {"MaxTheta", &Configuration::MaxTheta},     {"Tmin", &Configuration::Tmin},
    {"Tedge", &Configuration::Tedge},           {"ScaleWidth", &Configuration::ScaleWidth},
    {"RoiWidth", &Configuration::RoiWidth},
};
constexpr IntKey kInts[] = {
    {"HeightPxDet", &Configuration::HeightPxDet},
    {"WidthPxDet", &Configuration::WidthPxDet},
    {"Bits", &Configuration::Bits},
    {"Nbins", &Configuration::Nbins},
    {"HeightPxHist", &Configuration::HeightPxHist},
    {"WidthPxHist", &Configuration::WidthPxHist},
    {"FilterSteps", &Configuration::FilterSteps},
    {"BorderPx", &Configuration::BorderPx},
};
constexpr ByteKey kBytes[] = {
    {"R", &Configuration::R}, {"G", &Configuration::G}, {"B", &Configuration::B}};

}  // namespace

StatusOr<Configuration> ParseSetup(std::string_view text) {
  const Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Status::Error("setup is not valid JSON");
  if (!j.is_object()) return Status::Error("setup is not a JSON object");
  Configuration cfg;
  for (const DoubleKey& k : kDoubles) {
    auto it = j.find(k.Name);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_number()) return Status::Error(std::string(k.Name) + " is not a number");
    cfg.*k.Field = it->get<double>();
  }
  for (const IntKey& k : kInts) {
    auto it = j.find(k.Name);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_number_integer()) return Status::Error(std::string(k.Name) + " is not an integer");
    cfg.*k.Field = it->get<int64_t>();
  }
  for (const ByteKey& k : kBytes) {
    auto it = j.find(k.Name);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 255) {
      return Status::Error(std::string(k.Name) + " is not an integer from 0 to 255");
    }
    cfg.*k.Field = static_cast<uint8_t>(it->get<int64_t>());
  }
  return cfg;
}

StatusOr<Configuration> ReadSetupFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Error("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  StatusOr<Configuration> cfg = ParseSetup(text.str());
  if (!cfg.ok()) return Status::Error(path + ": " + cfg.status().message());
  return cfg;
}

Status CheckInstrument(const Configuration& cfg) {
  if (!(cfg.SrcHeight > 0)) return Status::Error("SrcHeight must be positive");
  if (!(cfg.CoreHeight >= 0)) return Status::Error("CoreHeight must not be negative");
  if (!(cfg.CmPerPx > 0)) return Status::Error("CmPerPx must be positive");
  if (cfg.WidthPxDet < 1 || cfg.WidthPxDet > 65535 || cfg.HeightPxDet < 1 ||
      cfg.HeightPxDet > 65535) {
    return Status::Error("the detector size must be 1 to 65535 pixels each way");
  }
  if (cfg.Bits < 1 || cfg.Bits > 16) return Status::Error("Bits must be 1 to 16");
  return Status::Ok();
}

}  // namespace densora::synth
