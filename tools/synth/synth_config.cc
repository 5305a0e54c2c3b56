/*
 * Gets the instrument Configuration through the program's own decoder, from the demo text or from
 * a file, and checks the fields the generator uses.
 */
#include "synth/synth_config.h"

#include "io/config_file.h"

namespace densora::synth {

// The adjacent raw literals join into one JSON object.
const std::string_view kDemoSetup =
    R"({"SrcHeight":70,"CoreHeight":8,"Motion":2,"HeightPxDet":2048,"WidthPxDet":2048,)"
    R"("CmPerPx":0.0139,"Bits":16,"Nbins":256,"HeightPxHist":200,"WidthPxHist":512,)"
    R"("R":40,"G":90,"B":160,"ThreshFrac":0.6,"GapMinFrac":0.5,"GapMaxFrac":1.5,"Nmass":2,)"
    R"("FilterSteps":3,"MaxTheta":10,"Tmin":0.5,"Tedge":0.2,"BorderPx":4,"ScaleWidth":0.5,)"
    R"("RoiWidth":1})";

StatusOr<Configuration> ParseSetup(std::string_view text) {
  Configuration cfg;
  Status decoded = DecodeConfiguration(text, &cfg);
  if (!decoded.ok()) return decoded;
  return cfg;
}

StatusOr<Configuration> ReadSetupFile(const std::string& path) {
  Configuration cfg;
  Status read = readConfigFromFile(path, &cfg);
  // Puts the path in front of the reader's message.
  if (!read.ok()) return Status::Error(path + ": " + read.message());
  return cfg;
}

Status CheckInstrument(const Configuration& cfg) {
  // Written as negated comparisons so that NaN fails as well.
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
