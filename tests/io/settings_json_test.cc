/*
 * Tests DecodeSettings, which reads a JSON object into the settings fields of an ImgProcessor. The
 * first test supplies every setting, plus keys naming derived fields and the nested configuration,
 * and checks that only the ten settings change. The second presets three fields, decodes each
 * document, and checks the status together with which fields moved. This pins down
 * case-insensitive keys, that the last duplicate wins, that null means no change, and that a type
 * error fails the call while the other keys still apply.
 */
#include "io/settings_json.h"

#include <gtest/gtest.h>

namespace densora {
namespace {

TEST(DecodeSettingsTest, ReadsTheTenSettingsOnly) {
  ImgProcessor p;
  // Lstep, ProjMult, Xc and Cfg appear in the input, but they must stay at their defaults below.
  Status s = DecodeSettings(
      R"({"CoreType":"HR","CoreDiameter":6.5,"AxisMethod":"autoDetect","AxisAngle":-1.5,)"
      R"("AxisOffset":0.25,"IlowFrac":0.1,"IpeakFrac":0.5,"IhighFrac":0.9,)"
      R"("FolderName":"out","FileAppend":"_p","Lstep":7,"ProjMult":3,"Cfg":{"Bits":12},)"
      R"("Bits":12,"Xc":4})",
      &p);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(p.CoreType, "HR");
  EXPECT_EQ(p.CoreDiameter, 6.5);
  EXPECT_EQ(p.AxisMethod, "autoDetect");
  EXPECT_EQ(p.AxisAngle, -1.5);
  EXPECT_EQ(p.AxisOffset, 0.25);
  EXPECT_EQ(p.IlowFrac, 0.1);
  EXPECT_EQ(p.IpeakFrac, 0.5);
  EXPECT_EQ(p.IhighFrac, 0.9);
  EXPECT_EQ(p.FolderName, "out");
  EXPECT_EQ(p.FileAppend, "_p");
  // Derived fields and the configuration copy are not settings.
  EXPECT_EQ(p.Lstep, 0);
  EXPECT_EQ(p.ProjMult, 0);
  EXPECT_EQ(p.Xc, 0);
  EXPECT_EQ(p.Cfg, Configuration{});
}

TEST(DecodeSettingsTest, CaseFoldingAndTypeErrors) {
  struct Case {
    const char* json;
    bool ok;
    const char* core_type;
    double diameter;
    const char* folder;
  } cases[] = {
      {R"({"coretype":"HR","COREDIAMETER":5,"foldername":"a b"})", true, "HR", 5, "a b"},
      {R"({"FolderName":"\u00e9\n"})", true, "FR", 1, "\xC3\xA9\n"},
      {R"({"CoreType":"HR","CoreType":"FR"})", true, "FR", 1, "old"},
      {R"({"CoreType":null,"CoreDiameter":null})", true, "FR", 1, "old"},
      // A number for a text field, text for a number: refused, the rest applies.
      {R"({"CoreType":1,"CoreDiameter":4})", false, "FR", 4, "old"},
      {R"({"CoreDiameter":"4","FolderName":"x"})", false, "FR", 1, "x"},
      {R"({"FolderName":true})", false, "FR", 1, "old"},
      {"[]", false, "FR", 1, "old"},
      {"null", true, "FR", 1, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Known starting values show exactly which fields each row touched.
    ImgProcessor p;
    p.CoreType = "FR";
    p.CoreDiameter = 1;
    p.FolderName = "old";
    Status s = DecodeSettings(c.json, &p);
    EXPECT_EQ(s.ok(), c.ok) << s.message();
    EXPECT_EQ(p.CoreType, c.core_type);
    EXPECT_EQ(p.CoreDiameter, c.diameter);
    EXPECT_EQ(p.FolderName, c.folder);
  }
}

}  // namespace
}  // namespace densora
