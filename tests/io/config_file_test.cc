/*
 * Checks the configuration file layer: ConfigurationToJson renders a record as one compact JSON
 * object, saveConfigToFile writes that text to disk, and readConfigFromFile resets a record to
 * zeros and decodes the file into it. The tests fix key order and number spelling, the
 * save-then-read round trip, file modes under different umasks, replacing plain or linked files
 * without leaving extra entries in the folder, and how reading treats unknown, mistyped or
 * malformed content.
 */
#include "io/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <string>
#include <vector>

#include "io/tiff_fixtures_support.h"

namespace densora {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// Copies the raw bytes into a string, so comparisons see exactly what was written, including any
// trailing newline.
std::string ReadText(const std::string& path) {
  std::vector<uint8_t> b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

void WriteText(const std::string& path, const std::string& text) {
  testing::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits; if stat fails the failure names the path and the zeroed struct yields mode 0.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the file-creation mask for one scope.
class ScopedUmask {
 public:
  // umask installs the new mask and returns the previous one, which the destructor puts back, so
  // an assertion that leaves the scope early still restores the process mask.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// The expected text for a default record: all 24 keys in the writer's order, every value printed
// as 0, no spaces and no trailing newline.
const char kZeroJson[] =
    R"({"SrcHeight":0,"CoreHeight":0,"Motion":0,"HeightPxDet":0,"WidthPxDet":0,)"
    R"("CmPerPx":0,"Bits":0,"Nbins":0,"HeightPxHist":0,"WidthPxHist":0,"R":0,"G":0,"B":0,)"
    R"("ThreshFrac":0,"GapMinFrac":0,"GapMaxFrac":0,"Nmass":0,"FilterSteps":0,"MaxTheta":0,)"
    R"("Tmin":0,"Tedge":0,"BorderPx":0,"ScaleWidth":0,"RoiWidth":0})";

// The values exercise the number writer: int64 extremes, a negative integer, doubles on both sides
// of the switch to exponent form at 1e-7 and 1e21, and a repeating fraction that needs 16
// significant digits.
Configuration Sample() {
  Configuration c;
  c.SrcHeight = 150;
  c.CoreHeight = 2.5;
  c.Motion = 0.1;
  c.HeightPxDet = 3072;
  c.WidthPxDet = -1;
  c.CmPerPx = 1e-6;
  c.Bits = std::numeric_limits<int64_t>::max();
  c.Nbins = std::numeric_limits<int64_t>::min();
  c.HeightPxHist = 300;
  c.WidthPxHist = 600;
  c.R = 255;
  c.G = 0;
  c.B = 128;
  c.ThreshFrac = 1e-7;
  c.GapMinFrac = 1.5e-7;
  c.GapMaxFrac = 1e20;
  c.Nmass = 1e21;
  c.FilterSteps = 3;
  c.MaxTheta = -2.5;
  c.Tmin = 1e-100;
  c.Tedge = -0.000001;
  c.BorderPx = 0;
  c.ScaleWidth = 1.0 / 3.0;
  c.RoiWidth = -1e300;
  return c;
}

// Sample() as written: 1e-6 stays plain while 1e-7 takes exponent form, and 1e20 is spelled out in
// full while 1e21 becomes 1e+21.
const char kSampleJson[] =
    R"({"SrcHeight":150,"CoreHeight":2.5,"Motion":0.1,"HeightPxDet":3072,"WidthPxDet":-1,)"
    R"("CmPerPx":0.000001,"Bits":9223372036854775807,"Nbins":-9223372036854775808,)"
    R"("HeightPxHist":300,"WidthPxHist":600,"R":255,"G":0,"B":128,"ThreshFrac":1e-7,)"
    R"("GapMinFrac":1.5e-7,"GapMaxFrac":100000000000000000000,"Nmass":1e+21,"FilterSteps":3,)"
    R"("MaxTheta":-2.5,"Tmin":1e-100,"Tedge":-0.000001,"BorderPx":0,)"
    R"("ScaleWidth":0.3333333333333333,"RoiWidth":-1e+300})";

TEST(ConfigurationToJsonTest, WritesAll24KeysCompactInOrder) {
  StatusOr<std::string> zero = ConfigurationToJson(Configuration{});
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(*zero, kZeroJson);
  StatusOr<std::string> sample = ConfigurationToJson(Sample());
  ASSERT_TRUE(sample.ok());
  EXPECT_EQ(*sample, kSampleJson);
}

// Infinity and NaN have no JSON number form, so the conversion reports failure for either.
TEST(ConfigurationToJsonTest, RefusesNotFiniteDoubles) {
  Configuration c;
  c.Tedge = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(ConfigurationToJson(c).ok());
  c.Tedge = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(ConfigurationToJson(c).ok());
}

// Each test gets a fresh temporary folder; path_ can use dir_ because members are initialised in
// declaration order.
class ConfigFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string path_ = dir_.File("setup.cfg");
};

TEST_F(ConfigFileTest, SaveThenReadGivesTheSameRecord) {
  ASSERT_TRUE(saveConfigToFile(path_, Sample()).ok());
  EXPECT_EQ(ReadText(path_), kSampleJson);
  Configuration back;
  Status s = readConfigFromFile(path_, &back);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(back, Sample());
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"setup.cfg"});  // no temporary file left
}

// The unlink makes every pass create a new file, so its mode is 0644 minus the umask: 022 gives
// 0644, 027 gives 0640 and 0 gives 0644.
TEST_F(ConfigFileTest, NewFileGets0644BeforeTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
    ::unlink(path_.c_str());
    {
      ScopedUmask scoped(mask);
      ASSERT_TRUE(saveConfigToFile(path_, Configuration{}).ok());
    }
    EXPECT_EQ(ModeOf(path_), 0644u & ~mask) << std::oct << mask;
  }
}

// The old file is over 1000 bytes longer than the new text and has mode 0600; afterwards the mode
// is unchanged and the content is exactly the new text, so no old tail survives.
TEST_F(ConfigFileTest, ReplacingKeepsThePermissionBits) {
  WriteText(path_, "old content that is longer than the new one" + std::string(1000, ' '));
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  ASSERT_TRUE(saveConfigToFile(path_, Configuration{}).ok());
  EXPECT_EQ(ModeOf(path_), 0600u);
  EXPECT_EQ(ReadText(path_), kZeroJson);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"setup.cfg"});
}

// The failed save leaves the temporary folder empty: it neither creates the missing folder nor
// leaves a partial file.
TEST_F(ConfigFileTest, SaveIntoAMissingFolderFails) {
  std::string path = dir_.File("missing/setup.cfg");
  EXPECT_FALSE(saveConfigToFile(path, Configuration{}).ok());
  EXPECT_TRUE(dir_.Names().empty());
}

// Each case supplies an edit to a zero record; a failing read keeps the fields set before the
// error, as when Nbins is applied and R = 300 is refused for lying outside 0 to 255.
TEST_F(ConfigFileTest, ReadAcceptsOrRefusesTheFileContent) {
  struct Case {
    const char* content;
    bool ok;
    void (*want)(Configuration&);
  } cases[] = {
      {"{}", true, [](Configuration&) {}},
      {R"({"cmperpx":0.0127})", true, [](Configuration& c) { c.CmPerPx = 0.0127; }},
      {R"({"Bits":14,"Extra":1})", true, [](Configuration& c) { c.Bits = 14; }},
      {"\n{\"Bits\":14}\n", true, [](Configuration& c) { c.Bits = 14; }},
      {R"({"Nbins":5,"R":300})", false, [](Configuration& c) { c.Nbins = 5; }},  // as far as it got
      {R"({"Bits":12.5})", false, [](Configuration&) {}},
      {R"({"Bits":1e3})", false, [](Configuration&) {}},
      {"", false, [](Configuration&) {}},
      {"[]", false, [](Configuration&) {}},
      {R"({"Bits":14)", false, [](Configuration&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    WriteText(path_, c.content);
    Configuration got = Sample();  // reading starts from an all-zero record
    Status s = readConfigFromFile(path_, &got);
    EXPECT_EQ(s.ok(), c.ok) << s.message();
    Configuration want;
    c.want(want);
    EXPECT_EQ(got, want);
  }
}

// The message must carry both the file name and the system's error text, and the record is still
// reset to zeros though nothing was read.
TEST_F(ConfigFileTest, MissingFileIsAFileError) {
  Configuration got = Sample();
  Status s = readConfigFromFile(path_, &got);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("setup.cfg"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("No such file"), std::string::npos) << s.message();
  EXPECT_EQ(got, Configuration{});
}

// The lower-case key r sets R, and the saved text lists every known key, with the read values in
// place of their zeros.
TEST_F(ConfigFileTest, SaveAfterReadWritesEveryKeyAndDropsUnknownOnes) {
  WriteText(path_, R"({"Extra":"x","CoreHeight":10,"SrcHeight":150,"r":7})");
  Configuration cfg;
  ASSERT_TRUE(readConfigFromFile(path_, &cfg).ok());
  ASSERT_TRUE(saveConfigToFile(path_, cfg).ok());
  std::string want = kZeroJson;
  // Each replace swaps an exact zero entry, whose length is the second argument, for the expected
  // value: "SrcHeight":0 with its quotes is 13 characters.
  want.replace(want.find("\"SrcHeight\":0"), 13, "\"SrcHeight\":150");
  want.replace(want.find("\"CoreHeight\":0"), 14, "\"CoreHeight\":10");
  want.replace(want.find("\"R\":0"), 5, "\"R\":7");
  EXPECT_EQ(ReadText(path_), want);  // "Motion":0 in its place, "Extra" gone
}

// A setup file that is a symbolic link: the change reaches the file it
// points to, and the link stays a link.
TEST_F(ConfigFileTest, SavingThroughASymlinkUpdatesItsTarget) {
  std::string target = dir_.File("real.cfg");
  WriteText(target, "{}");
  // The link holds a relative target, which resolves against the folder the link lives in.
  ASSERT_EQ(::symlink("real.cfg", path_.c_str()), 0);
  ASSERT_TRUE(saveConfigToFile(path_, Sample()).ok());
  EXPECT_EQ(ReadText(target), kSampleJson);
  struct stat st {};
  // lstat examines the link itself, not its target, so S_ISLNK shows that the save did not replace
  // the link with a regular file.
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
}  // namespace densora
