// The synthetic-image generator: its own ray geometry, the intensities it
// writes, reproducibility, the file layouts it produces (read back through
// the program's TIFF reader) and its command line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "io/tiff.h"
#include "synth/core_features.h"
#include "synth/ray_cylinder.h"
#include "synth/synth_config.h"
#include "synth/synth_options.h"
#include "synth/synth_tiff.h"
#include "synth/synthesize.h"

namespace densora::synth {
namespace {

constexpr double kSrcHeight = 70;
constexpr double kCoreHeight = 8;
constexpr double kXc = 14;
constexpr double kYc = 10;

// A small instrument: 64 x 48 pixels of 0.25 cm, so that a 4 cm core and
// its surroundings fit.
SynthParams SmallParams() {
  // The detector is 64 x 0.25 = 16 cm by 48 x 0.25 = 12 cm, so the 4 cm core spans about 16
  // columns. With mu 0.3, a 4 cm path lets through 50000 * exp(-1.2), about 15060 counts.
  SynthParams p;
  p.Cfg.SrcHeight = kSrcHeight;
  p.Cfg.CoreHeight = kCoreHeight;
  p.Cfg.WidthPxDet = 64;
  p.Cfg.HeightPxDet = 48;
  p.Cfg.CmPerPx = 0.25;
  p.Cfg.Bits = 16;
  p.Diameter = 4;
  p.I0 = 50000;
  p.Mu = 0.3;
  return p;
}

// The ray from the source through a point of the axis, continued down to
// the detector, crosses the cylinder's full width 2R (half-round: the radius
// from the face down) divided by the sine of its angle with the axis.
struct AxisRayCase {
  CoreShape Shape;
  double AngleDeg;
  double Offset;
  // Moving the point along the axis must not change the result.
  double Along;  // position of the axis point, cm from the axis point at Yc
};

class AxisRayTest : public testing::TestWithParam<AxisRayCase> {};

TEST_P(AxisRayTest, CrossesTheDiameterOverTheSineOfTheAngleToTheAxis) {
  const AxisRayCase& c = GetParam();
  const double diameter = 6.6;
  const CoreCylinder core =
      MakeCoreCylinder(c.Shape, diameter, c.AngleDeg, c.Offset, kCoreHeight, kXc, kYc);
  const Vec3 src{kXc, kYc, kSrcHeight};
  const Vec3 on_axis{core.AxisPoint.X + c.Along * core.DirX, core.AxisPoint.Y + c.Along * core.DirY,
                     core.AxisPoint.Z};
  // Extends the ray from the source through the axis point down to z = 0. If the axis point lay at
  // z = 8, k would be 70 / 62, about 1.13.
  const double k = kSrcHeight / (kSrcHeight - on_axis.Z);  // scale to z = 0
  const Vec3 pix{src.X + k * (on_axis.X - src.X), src.Y + k * (on_axis.Y - src.Y), 0};

  const double dx = pix.X - src.X;
  const double dy = pix.Y - src.Y;
  const double dz = pix.Z - src.Z;
  // The axis direction has no z component, so only dx and dy enter the dot product; the hypot of
  // all three normalises by the full ray length.
  const double cos_to_axis = (dx * core.DirX + dy * core.DirY) / std::hypot(dx, dy, dz);
  const double sine = std::sqrt(1 - cos_to_axis * cos_to_axis);
  // A vertical ray has cos 0 and sine 1, so it crosses exactly the diameter, or the radius for a
  // half-round core.
  const double through = c.Shape == CoreShape::kFullRound ? diameter : diameter / 2;
  EXPECT_NEAR(PathLengthInCore(core, src, pix), through / sine, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Rays, AxisRayTest,
    testing::Values(AxisRayCase{CoreShape::kFullRound, 0, 0, 0},  // vertical: exactly 2R
                    AxisRayCase{CoreShape::kHalfRound, 0, 0, 0},  // vertical: exactly R
                    AxisRayCase{CoreShape::kFullRound, 0, 2.5, 0},
                    AxisRayCase{CoreShape::kFullRound, 0, 0, -9},
                    AxisRayCase{CoreShape::kFullRound, 7, -1.2, 6},
                    AxisRayCase{CoreShape::kHalfRound, 7, -1.2, 6},
                    AxisRayCase{CoreShape::kHalfRound, -12, 3, -8},
                    AxisRayCase{CoreShape::kFullRound, 45, 1, 3}));

// Vertical rays (pixel straight below the source) at a distance x from the
// axis cross the chord of a circle: 2 sqrt(R^2 - x^2), half of it for the
// half-round core, nothing beyond the radius.
TEST(RayCylinderTest, VerticalRaysCrossTheChordOfTheCrossSection) {
  const double r = 3;
  const Vec3 src{kXc, kYc, kSrcHeight};
  const Vec3 pix{kXc, kYc, 0};
  // x = 3.0 grazes the surface and x = 3.5 misses it; both give a zero path.
  for (double x : {0.0, 1.0, -2.0, 2.9, 3.0, 3.5}) {
    const double chord = std::abs(x) < r ? 2 * std::sqrt(r * r - x * x) : 0;
    // The axis moved by -x puts the ray at distance x from it.
    const CoreCylinder full =
        MakeCoreCylinder(CoreShape::kFullRound, 2 * r, 0, -x, kCoreHeight, kXc, kYc);
    const CoreCylinder half =
        MakeCoreCylinder(CoreShape::kHalfRound, 2 * r, 0, -x, kCoreHeight, kXc, kYc);
    EXPECT_NEAR(PathLengthInCore(full, src, pix), chord, 1e-9) << x;
    EXPECT_NEAR(PathLengthInCore(half, src, pix), chord / 2, 1e-9) << x;
  }
}

// A ray that crosses only the upper half of the circle misses the
// half-round core, though it crosses the full-round one.
TEST(RayCylinderTest, HalfRoundCoreHasNoMaterialAboveItsFace) {
  const CoreCylinder full = MakeCoreCylinder(CoreShape::kFullRound, 6, 0, 0, kCoreHeight, kXc, kYc);
  const CoreCylinder half = MakeCoreCylinder(CoreShape::kHalfRound, 6, 0, 0, kCoreHeight, kXc, kYc);
  // Horizontal ray 1 cm above the axis, across the core.
  const Vec3 from{kXc - 10, kYc, kCoreHeight + 4};
  const Vec3 to{kXc + 10, kYc, kCoreHeight + 4};
  // At 1 cm from the axis of a radius-3 circle, the chord is 2 sqrt(3^2 - 1^2) = 2 sqrt(8).
  EXPECT_NEAR(PathLengthInCore(full, from, to), 2 * std::sqrt(8.0), 1e-9);
  EXPECT_EQ(PathLengthInCore(half, from, to), 0);
}

TEST(AxialProfileTest, IntegralMatchesAFineSumOfTheFactor) {
  SynthParams p = SmallParams();
  p.Layers = 6;
  p.Cracks = 3;
  const CoreFeatures f = FeaturesOf(p);
  ASSERT_EQ(f.Layers.size(), 6u);
  ASSERT_EQ(f.Cracks.size(), 3u);
  const AxialProfile profile(f);
  // At a crack's centre the profile gives exactly that crack's factor, not a blend with the layer
  // around it.
  for (const Crack& c : f.Cracks) EXPECT_EQ(profile.FactorAt(c.Centre), c.MuFactor);
  // The last pair runs backwards (2 down to -6). The midpoint sum then steps with a negative width
  // and still gives the mean, so Mean must agree for reversed bounds too.
  for (auto [a1, a2] : {std::pair{-8.0, 7.5}, {0.2, 3.1}, {-5.0, -0.5}, {2.0, -6.0}}) {
    const int n = 200000;
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += profile.FactorAt(a1 + (k + 0.5) * (a2 - a1) / n);
    EXPECT_NEAR(profile.Mean(a1, a2), sum / n, 1e-4) << a1 << " " << a2;
  }
}

TEST(CoreFeaturesTest, VoidsLieInsideTheMaterial) {
  for (CoreShape shape : {CoreShape::kFullRound, CoreShape::kHalfRound}) {
    SynthParams p = SmallParams();
    p.Shape = shape;
    p.AngleDeg = 8;
    p.Offset = 0.7;
    p.Voids = 20;
    const CoreCylinder core = CoreOf(p);
    const CoreFeatures f = FeaturesOf(p);
    ASSERT_EQ(f.Voids.size(), 20u);
    for (const Void& v : f.Voids) {
      const double dx = v.Centre.X - core.AxisPoint.X;
      const double dy = v.Centre.Y - core.AxisPoint.Y;
      // The 2D cross product with the unit axis direction is the horizontal distance across the
      // axis; together with the height above the axis it gives the distance from the axis line.
      const double across = dx * core.DirY - dy * core.DirX;
      const double up = v.Centre.Z - core.AxisPoint.Z;
      EXPECT_LE(std::hypot(across, up) + v.Radius, core.Radius);
      if (shape == CoreShape::kHalfRound) {
        // A half-round void must lie entirely at or below the flat face, where the half-round core
        // has its only material.
        EXPECT_LE(up + v.Radius, 0);
      }
    }
  }
}

TEST(SynthesizeTest, HomogeneousImageFollowsBeerLambertExactly) {
  SynthParams p = SmallParams();
  p.AngleDeg = 4;
  p.Offset = 0.5;
  for (double dark : {0.0, 700.0}) {
    p.Dark = dark;
    const Uint16Grid g = SynthesizeCore(p);
    ASSERT_EQ(g.rows(), 48);
    ASSERT_EQ(g.cols(), 64);
    int core_pixels = 0;
    for (int64_t i = 0; i < g.rows(); ++i) {
      for (int64_t j = 0; j < g.cols(); ++j) {
        const double t = PixelPathLength(p, i, j);
        core_pixels += t > 0;
        // Each pixel is dark + I0 exp(-mu t) rounded half up; with no noise or features, every
        // pixel must match exactly.
        const double expected = std::floor(dark + p.I0 * std::exp(-p.Mu * t) + 0.5);
        ASSERT_EQ(g[i][j], expected) << i << "," << j;
      }
    }
    // More than 480 pixels, i.e. more than ten per row on average, must have a non-zero path.
    EXPECT_GT(core_pixels, 48 * 10);
    // The corner ray misses the core (t = 0), so it sees the open beam plus dark.
    EXPECT_EQ(g[0][0], 50000 + dark);  // background: the open beam
  }
}

TEST(SynthesizeTest, ValuesAreClippedToTheBitDepth) {
  SynthParams p = SmallParams();
  p.Cfg.Bits = 12;
  p.I0 = 9000;
  const Uint16Grid g = SynthesizeCore(p);
  // 12 bits cap values at 4095, below the 9000 open beam.
  EXPECT_EQ(g[0][0], 4095);
  p.Dark = -20000;  // drives every value below zero
  // The centre pixel lies on the core; even the open beam, 9000 - 20000, is negative there, so it
  // clips to 0.
  EXPECT_EQ(SynthesizeCore(p)[24][32], 0);
}

TEST(SynthesizeTest, SameSeedSameImageAndNoiseHasTheRequestedSpread) {
  SynthParams p = SmallParams();
  p.Noise = 300;
  p.Dark = 1000;
  p.Layers = 4;
  p.Cracks = 2;
  p.Voids = 2;
  p.Seed = 42;
  const Uint16Grid a = SynthesizeCore(p);
  // Noise and feature placement depend only on the seed: the same seed repeats the image, a new
  // seed changes it.
  EXPECT_EQ(a, SynthesizeCore(p));
  p.Seed = 43;
  EXPECT_NE(a, SynthesizeCore(p));

  // Background columns (the core spans the middle): mean I0 + dark, spread
  // the noise's sigma. 960 samples: a few per cent of slack.
  double sum = 0;
  double sum2 = 0;
  int n = 0;
  for (int64_t i = 0; i < a.rows(); ++i) {
    for (int64_t j : {0, 1, 2, 3, 4, 60, 61, 62, 63}) {
      sum += a[i][j];
      sum2 += double(a[i][j]) * a[i][j];
      ++n;
    }
  }
  const double mean = sum / n;
  // Population standard deviation, from the mean of squares minus the squared mean.
  const double sd = std::sqrt(sum2 / n - mean * mean);
  // Expected mean is I0 + dark = 50000 + 1000.
  EXPECT_NEAR(mean, 51000, 30);
  EXPECT_NEAR(sd, 300, 25);
}

TEST(SynthesizeTest, CracksAndVoidsLetMoreThrough) {
  SynthParams p = SmallParams();
  const Uint16Grid plain = SynthesizeCore(p);
  p.Cracks = 3;
  p.Voids = 4;
  const Uint16Grid holed = SynthesizeCore(p);
  int brighter = 0;
  for (size_t k = 0; k < plain.size(); ++k) {
    // Cracks and voids only remove material, so no pixel may get darker and at least one must get
    // brighter.
    ASSERT_GE(holed.data()[k], plain.data()[k]);
    brighter += holed.data()[k] > plain.data()[k];
  }
  EXPECT_GT(brighter, 0);
}

class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    // testing::TempDir() ends with a separator, and mkdtemp replaces the trailing XXXXXX in place,
    // which std::string::data() allows in C++17.
    std::string tmpl = testing::TempDir() + "synth_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  // Removes the folder and everything the test wrote into it.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

struct LayoutCase {
  const char* Name;
  TiffLayout Layout;
};

// Adds parameters to the temporary-folder fixture, so each layout case writes into its own fresh
// folder.
class TiffLayoutTest : public TempDir, public testing::WithParamInterface<LayoutCase> {};

TEST_P(TiffLayoutTest, ReadsBackThroughTheProgramsReader) {
  SynthParams p = SmallParams();
  // 70 is not a multiple of the tile widths used (32, 16, 48), so the last tile column is partly
  // outside the image.
  p.Cfg.WidthPxDet = 70;  // not a multiple of the tile width
  p.Noise = 500;
  p.Layers = 3;
  const Uint16Grid g = SynthesizeCore(p);
  const std::string name = std::string(GetParam().Name) + ".tif";
  ASSERT_TRUE(WriteSynthTiff(g, dir_ + "/" + name, GetParam().Layout).ok());

  const StatusOr<RawGrid> back = ReadTiffGrid(dir_, name);
  ASSERT_TRUE(back.ok()) << back.status().message();
  EXPECT_EQ(back->Kind, PixelKind::Gray16);
  EXPECT_EQ(back->Grid, g);
  // The reader's MaxVal must equal the largest sample actually written.
  EXPECT_EQ(back->MaxVal, *std::max_element(g.data(), g.data() + g.size()));
}

// Cases named big set the leading flag; tiled cases give two non-zero sizes; predictor cases add a
// fifth field set to true.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffLayoutTest,
    testing::Values(LayoutCase{"plain", {false, TiffCompression::kNone, 0, 0}},
                    LayoutCase{"big_lzw", {true, TiffCompression::kLzw, 0, 0}},
                    LayoutCase{"deflate_tiles", {false, TiffCompression::kDeflate, 32, 16}},
                    LayoutCase{"big_packbits_tiles", {true, TiffCompression::kPackBits, 16, 32}},
                    LayoutCase{"big_plain", {true, TiffCompression::kNone, 0, 0}},
                    LayoutCase{"lzw_predictor", {false, TiffCompression::kLzw, 0, 0, true}},
                    LayoutCase{"big_deflate_predictor_tiles",
                               {true, TiffCompression::kDeflate, 48, 16, true}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.Name); });

TEST(SynthOptionsTest, RejectsBadCommandLines) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},           {"--out"},
      {"--diameter", "abc"}, {"--diameter", "0"},
      {"--angle", "5deg"},   {"--noise", "-1"},
      {"--core", "quarter"}, {"--tiles", "30x30"},
      {"--tiles", "64"},     {"--seed", "-3"},
      {"--layers", "2.5"},   {"--compression", "jpeg"},
      {"--width", "0"},      {"--byte-order", "middle"},
      {"--sidecar=yes"},     {"--angle", "nan"},
      {"--predictor"},       {"--predictor", "--compression", "packbits"},
  };
  // Each entry is a whole argument list without the program name; args[0] identifies the failing
  // case.
  for (const auto& args : bad) {
    EXPECT_FALSE(ParseSynthArgs(args).ok()) << args[0];
  }
}

TEST(SynthOptionsTest, DefaultsSuitTheDemoInstrument) {
  const StatusOr<Configuration> cfg = ParseSetup(kDemoSetup);
  ASSERT_TRUE(cfg.ok());
  for (const char* core : {"full", "half"}) {
    const StatusOr<SynthOptions> o = ParseSynthArgs({"--core", core, "--homogeneous"});
    ASSERT_TRUE(o.ok());
    const StatusOr<SynthParams> p = ResolveSynthParams(*o, *cfg);
    ASSERT_TRUE(p.ok());
    const double full = 65535;
    // Background at 0.9 of full scale, the thickest path at a quarter of
    // the open beam: ThreshFrac 0.6 lies well between the two.
    EXPECT_NEAR(p->Dark + p->I0, 0.9 * full, 1);
    const double thickest = std::string(core) == "half" ? p->Diameter / 2 : p->Diameter;
    const double centre = p->Dark + p->I0 * std::exp(-p->Mu * thickest);
    // With 65535 full scale, the thickest path must fall between about 9830 and 22937 counts.
    EXPECT_LT(centre, 0.35 * full);
    EXPECT_GT(centre, 0.15 * full);
    EXPECT_EQ(p->Noise, 0);
    EXPECT_EQ(p->Layers + p->Cracks + p->Voids, 0);
  }
}

TEST(SynthConfigTest, DemoFileMatchesTheBuiltInInstrument) {
  // The demo file on disk must match kDemoSetup byte for byte, so reading in binary mode keeps
  // line endings unchanged.
  std::ifstream in(DENSORA_SOURCE_DIR "/tools/synth/demo_setup.cfg", std::ios::binary);
  ASSERT_TRUE(in);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), kDemoSetup);
  // A fractional Bits, a number given as a string and truncated JSON must each be rejected.
  EXPECT_FALSE(ParseSetup(R"({"Bits":16.5})").ok());
  EXPECT_FALSE(ParseSetup(R"({"SrcHeight":"70"})").ok());
  EXPECT_FALSE(ParseSetup("{").ok());
}

// The binary itself: exit status and messages.
class SynthBinaryTest : public TempDir {
 protected:
  void SetUp() override {
    // The temporary folder is created first; a GTEST_SKIP in SetUp then skips the test body.
    TempDir::SetUp();
    if (std::FILE* f = std::fopen(kBinary, "rb")) {
      std::fclose(f);
    } else {
      GTEST_SKIP() << "densora-synth not built: " << kBinary;
    }
  }
  // Runs the binary with `args`; returns the exit status, stderr in *err.
  int Run(const std::string& args, std::string* err = nullptr) {
    const std::string err_file = dir_ + "/stderr.txt";
    const std::string cmd =
        std::string(kBinary) + " " + args + " >" + dir_ + "/stdout.txt 2>" + err_file;
    const int status = std::system(cmd.c_str());
    if (err) *err = Slurp(err_file);
    // std::system returns a wait status; a run ended by a signal reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A file that cannot be opened gives an empty string, so a missing stderr file makes the message
  // checks fail instead of throwing.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static constexpr const char* kBinary = DENSORA_BINARY_DIR "/tools/synth/densora-synth";
};

TEST_F(SynthBinaryTest, BadOptionsExitWithStatusTwo) {
  const struct {
    const char* Args;
    const char* Message;
  } cases[] = {
      {"--frobnicate", "unknown option '--frobnicate'"},
      {"--angle", "option --angle needs a value"},
      {"--diameter big", "invalid value 'big' for --diameter"},
      {"--compression zip", "invalid value 'zip' for --compression"},
  };
  for (const auto& c : cases) {
    std::string err;
    // Exit status 2 marks a bad command line; 1 is used below for a failure after the options were
    // accepted.
    EXPECT_EQ(Run(c.Args, &err), 2) << c.Args;
    EXPECT_NE(err.find(c.Message), std::string::npos) << err;
  }
}

TEST_F(SynthBinaryTest, HelpDescribesEveryOption) {
  // Help goes to stdout with exit status 0.
  ASSERT_EQ(Run("--help"), 0);
  const std::string help = Slurp(dir_ + "/stdout.txt");
  for (const char* opt :
       {"--config",      "--out",   "--core",        "--diameter", "--angle",  "--offset",
        "--i0",          "--mu",    "--noise",       "--dark",     "--seed",   "--layers",
        "--cracks",      "--voids", "--homogeneous", "--width",    "--height", "--byte-order",
        "--compression", "--tiles", "--predictor",   "--sidecar"}) {
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
  }
}

TEST_F(SynthBinaryTest, WritesImageAndSidecar) {
  const std::string cfg = dir_ + "/setup.cfg";
  std::ofstream(cfg) << kDemoSetup;
  // "--offset=0.4" checks the name=value form alongside the space-separated one.
  ASSERT_EQ(Run("--config " + cfg + " --width 96 --height 80 --core half --angle 3 --offset=0.4 " +
                "--compression lzw --byte-order big --sidecar --out " + dir_ + "/x.tif"),
            0);
  const StatusOr<RawGrid> img = ReadTiffGrid(dir_, "x.tif");
  ASSERT_TRUE(img.ok()) << img.status().message();
  EXPECT_EQ(img->Grid.rows(), 80);
  EXPECT_EQ(img->Grid.cols(), 96);

  // The sidecar is written next to the image as <out>.json; it records the requested core, the
  // axis, the matching processing settings (HR for a half core) and the file layout.
  const nlohmann::json side = nlohmann::json::parse(Slurp(dir_ + "/x.tif.json"));
  EXPECT_EQ(side["Core"], "half");
  EXPECT_EQ(side["AxisAngle"], 3.0);
  EXPECT_EQ(side["AxisOffset"], 0.4);
  EXPECT_EQ(side["Settings"]["CoreType"], "HR");
  EXPECT_EQ(side["File"]["Compression"], "lzw");

  std::string err;
  // A missing configuration file exits with 1, and the message names the file.
  EXPECT_EQ(Run("--config " + dir_ + "/missing.cfg --out " + dir_ + "/y.tif", &err), 1);
  EXPECT_NE(err.find("missing.cfg"), std::string::npos) << err;
}

}  // namespace
}  // namespace densora::synth
