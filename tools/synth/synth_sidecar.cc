/*
 * Turns the generator's parameters, the instrument fields it uses, the TIFF layout and every
 * feature into an ordered JSON object, and writes it to a file beside the image. SidecarJson
 * builds the text, and WriteSidecar only opens, writes and checks the stream. The layers, cracks
 * and voids are recomputed here by the same FeaturesOf call that SynthesizeCore makes, so for
 * equal SynthParams the sidecar lists the features the image was drawn with.
 */
#include "synth/synth_sidecar.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace densora::synth {

std::string SidecarJson(const SynthParams& p, const TiffLayout& layout, const std::string& image) {
  using Json = nlohmann::ordered_json;
  const bool half = p.Shape == CoreShape::kHalfRound;
  const CoreFeatures f = FeaturesOf(p);
  Json j;
  j["Image"] = image;
  j["Core"] = half ? "half" : "full";
  j["CoreDiameter"] = p.Diameter;
  j["AxisAngle"] = p.AngleDeg;
  j["AxisOffset"] = p.Offset;
  j["I0"] = p.I0;
  j["Dark"] = p.Dark;
  j["Mu"] = p.Mu;
  j["Noise"] = p.Noise;
  j["Seed"] = p.Seed;
  // SrcHeight / (SrcHeight - CoreHeight - Diameter / 2), the same factor FeaturesOf uses to size
  // the region the features are placed in.
  j["ProjMult"] = ProjectionFactor(p);
  j["Instrument"] = {{"SrcHeight", p.Cfg.SrcHeight},     {"CoreHeight", p.Cfg.CoreHeight},
                     {"HeightPxDet", p.Cfg.HeightPxDet}, {"WidthPxDet", p.Cfg.WidthPxDet},
                     {"CmPerPx", p.Cfg.CmPerPx},         {"Bits", p.Cfg.Bits}};
  j["File"] = {{"ByteOrder", layout.BigEndian ? "big" : "little"},
               {"Compression", CompressionName(layout.Compression)},
               {"TileWidth", layout.TileWidth},
               {"TileHeight", layout.TileHeight},
               {"Predictor", layout.Predictor}};
  // Positions along the axis in cm from the axis point at the middle row,
  // increasing with the row for a small angle.
  j["Layers"] = Json::array();
  for (const DensityLayer& l : f.Layers) {
    j["Layers"].push_back({{"Start", l.Start}, {"MuFactor", l.MuFactor}});
  }
  j["Cracks"] = Json::array();
  for (const Crack& c : f.Cracks) {
    j["Cracks"].push_back({{"Centre", c.Centre}, {"Width", c.Width}, {"MuFactor", c.MuFactor}});
  }
  j["Voids"] = Json::array();
  for (const Void& v : f.Voids) {
    j["Voids"].push_back({{"X", v.Centre.X},
                          {"Y", v.Centre.Y},
                          {"Z", v.Centre.Z},
                          {"Radius", v.Radius},
                          {"MuFactor", v.MuFactor}});
  }
  // The processing settings that describe this core with its true axis.
  j["Settings"] = {{"CoreType", half ? "HR" : "FR"},
                   {"CoreDiameter", p.Diameter},
                   {"AxisMethod", "manual"},
                   {"AxisAngle", p.AngleDeg},
                   {"AxisOffset", p.Offset}};
  // Two-space indentation, with a final newline so the file ends in a complete line.
  return j.dump(2) + "\n";
}

Status WriteSidecar(const SynthParams& p, const TiffLayout& layout, const std::string& image,
                    const std::string& path) {
  // trunc replaces any earlier sidecar at the same path.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Status::Error("cannot create " + path);
  out << SidecarJson(p, layout, image);
  // Closing flushes the buffer, so the second check also catches write errors that only surface at
  // the flush.
  out.close();
  if (!out) return Status::Error("writing " + path + " failed");
  return Status::Ok();
}

}  // namespace densora::synth
