/*
 * Maps the ten ImgProcessor settings to JSON keys that equal their member names and decodes
 * through the shared record decoder.
 */
#include "io/settings_json.h"

#include "io/json_fields.h"

namespace densora {
namespace {

using P = ImgProcessor;
// No two names differ only in letter case, so the case-insensitive fallback can match at most one
// entry.
const JsonField<ImgProcessor> kSettings[] = {
    {"CoreType", &P::CoreType},     {"CoreDiameter", &P::CoreDiameter},
    {"AxisMethod", &P::AxisMethod}, {"AxisAngle", &P::AxisAngle},
    {"AxisOffset", &P::AxisOffset}, {"IlowFrac", &P::IlowFrac},
    {"IpeakFrac", &P::IpeakFrac},   {"IhighFrac", &P::IhighFrac},
    {"FolderName", &P::FolderName}, {"FileAppend", &P::FileAppend},
};

}  // namespace

Status DecodeSettings(std::string_view text, ImgProcessor* proc) {
  return DecodeJsonInto(text, kSettings, proc);
}

}  // namespace densora
