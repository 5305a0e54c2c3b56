/*
 * Checks the 16-bit grayscale TIFF writer. Saving the 2 x 3 example must give a fixed 186-byte
 * file that reads back to the same grid. Saving from a Gray16 image and saving from a grid must
 * give identical bytes for empty, tiny and large grids. Further tests cover how a save replaces an
 * existing file, sets permission bits, reports errors and refuses sizes the layout cannot hold,
 * and the failure cases check that no temporary file is left behind. CreateSubfolder is tested
 * last, for which names it accepts.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/gray16_convert.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "io/tiff.h"
#include "io/tiff_fixtures_support.h"

namespace densora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::TempDir;

// Two rows of three columns, filled row by row; these six samples are the pixel data of kExample.
Uint16Grid SixValues() {
  Uint16Grid g(2, 3);
  const uint16_t v[6] = {0, 1, 2, 256, 65535, 4660};
  std::copy(v, v + 6, g.data());
  return g;
}

// The 3 x 2 example, byte for byte.
const std::vector<uint8_t> kExample = {
    'I',  'I',  42, 0, 20, 0, 0, 0,                                      // header, directory at 20
    0,    0,    1,  0, 2,  0, 0, 1, 0xFF, 0xFF, 0x34, 0x12,              // pixels
    12,   0,                                                             // 12 entries
    0x00, 0x01, 3,  0, 1,  0, 0, 0, 3,    0,    0,    0,                 // 256 ImageWidth 3
    0x01, 0x01, 3,  0, 1,  0, 0, 0, 2,    0,    0,    0,                 // 257 ImageLength 2
    0x02, 0x01, 3,  0, 1,  0, 0, 0, 16,   0,    0,    0,                 // 258 BitsPerSample 16
    0x03, 0x01, 3,  0, 1,  0, 0, 0, 1,    0,    0,    0,                 // 259 Compression 1
    0x06, 0x01, 3,  0, 1,  0, 0, 0, 1,    0,    0,    0,                 // 262 BlackIsZero
    0x11, 0x01, 4,  0, 1,  0, 0, 0, 8,    0,    0,    0,                 // 273 StripOffsets 8
    0x15, 0x01, 3,  0, 1,  0, 0, 0, 1,    0,    0,    0,                 // 277 SamplesPerPixel 1
    0x16, 0x01, 3,  0, 1,  0, 0, 0, 2,    0,    0,    0,                 // 278 RowsPerStrip 2
    0x17, 0x01, 4,  0, 1,  0, 0, 0, 12,   0,    0,    0,                 // 279 StripByteCounts 12
    0x1A, 0x01, 5,  0, 1,  0, 0, 0, 170,  0,    0,    0,                 // 282 XResolution at 170
    0x1B, 0x01, 5,  0, 1,  0, 0, 0, 178,  0,    0,    0,                 // 283 YResolution at 178
    0x28, 0x01, 3,  0, 1,  0, 0, 0, 2,    0,    0,    0,                 // 296 ResolutionUnit inch
    0,    0,    0,  0,                                                   // no next directory
    72,   0,    0,  0, 1,  0, 0, 0, 72,   0,    0,    0,    1, 0, 0, 0,  // 72/1, 72/1
};

TEST(TiffWriterTest, WritesTheExampleByteForByteAndReadsItBack) {
  TempDir dir;
  ASSERT_TRUE(SaveTiff(Uint16ToGray16(SixValues()), dir.path(), "x.tif").ok());
  // 8 header bytes + 12 pixel bytes + 2 for the entry count + 12 entries of 12 bytes + 4 for the
  // next-directory link + 16 for the two rationals = 186.
  EXPECT_EQ(kExample.size(), 186u);
  EXPECT_EQ(ReadBytes(dir.File("x.tif")), kExample);

  StatusOr<DecodedImage> img = OpenTiff(dir.path(), "x.tif");
  ASSERT_TRUE(img.ok()) << img.status().message();
  GridWithMax g = Gray16ToUint16(*img);
  EXPECT_TRUE(g.Grid == SixValues());
  // MaxVal is the largest sample, here the 65535 in the grid.
  EXPECT_EQ(g.MaxVal, 65535);
}

TEST(TiffWriterTest, GridPathIsByteIdentical) {
  TempDir dir;
  // Empty, zero-row, zero-column and single-pixel grids check that the two writers also agree
  // where there are no pixels or only one.
  std::vector<Uint16Grid> grids = {SixValues(), Uint16Grid(), Uint16Grid(0, 5), Uint16Grid(1, 1, 7),
                                   Uint16Grid(4, 0)};
  Uint16Grid big(97, 131);
  // The cast keeps the low 16 bits of the product, so the samples cover the whole range rather
  // than a narrow ramp.
  for (size_t k = 0; k < big.size(); ++k) big.data()[k] = static_cast<uint16_t>(k * 40503u);
  grids.push_back(big);
  for (const Uint16Grid& g : grids) {
    SCOPED_TRACE(std::to_string(g.rows()) + " x " + std::to_string(g.cols()));
    ASSERT_TRUE(SaveTiff(Uint16ToGray16(g), dir.path(), "a.tif").ok());
    ASSERT_TRUE(SaveTiffGrid(g, dir.path(), "b.tif").ok());
    const std::vector<uint8_t> a = ReadBytes(dir.File("a.tif"));
    EXPECT_EQ(a, ReadBytes(dir.File("b.tif")));
    // Pix counts bytes, two per sample, so the file is its pixel bytes plus a fixed 174: for the
    // example, 12 + 174 = 186.
    EXPECT_EQ(a.size(), 2 * Uint16ToGray16(g).Pix.size() / 2 + 174);
    StatusOr<RawGrid> back = ReadTiffGrid(dir.path(), "b.tif");
    ASSERT_TRUE(back.ok()) << back.status().message();
    // The expected grid is g after a round trip through the Gray16 form, not g itself.
    EXPECT_TRUE(back->Grid == Gray16ToUint16({PixelKind::Gray16, 0, 0, Uint16ToGray16(g)}).Grid);
  }
}

TEST(TiffWriterTest, ReplacesAnExistingFileKeepingItsMode) {
  TempDir dir;
  // The old file is 5000 bytes, far longer than the 186 written, so the exact-bytes check below
  // also proves no old bytes remain at the end.
  testing::WriteBytes(dir.File("x.tif"), std::vector<uint8_t>(5000, 0xEE));
  ASSERT_EQ(chmod(dir.File("x.tif").c_str(), 0604), 0);
  ASSERT_TRUE(SaveTiffGrid(SixValues(), dir.path(), "x.tif").ok());
  EXPECT_EQ(ReadBytes(dir.File("x.tif")), kExample);
  struct stat st;
  ASSERT_EQ(stat(dir.File("x.tif").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_THAT(dir.Names(), ElementsAre("x.tif"));  // no temporary left
}

TEST(TiffWriterTest, NewFileGets0666LessTheUmask) {
  TempDir dir;
  const mode_t old = umask(027);
  const Status st = SaveTiffGrid(SixValues(), dir.path(), "n.tif");
  // The umask is restored before any assertion, so a failed save cannot leave the process with 027
  // for later tests.
  umask(old);
  ASSERT_TRUE(st.ok()) << st.message();
  struct stat s;
  ASSERT_EQ(stat(dir.File("n.tif").c_str(), &s), 0);
  // 0666 with the 027 bits cleared is 0640.
  EXPECT_EQ(s.st_mode & 07777, 0640u);
}

TEST(TiffWriterTest, ReportsAnUnwritableOrMissingDirectory) {
  TempDir dir;
  const Status missing = SaveTiffGrid(SixValues(), dir.path(), "no/x.tif");
  // Errors read "create <folder>/<name>: " followed by the system's error text.
  EXPECT_EQ(missing.message(), "create " + dir.path() + "/no/x.tif: No such file or directory");
  testing::WriteBytes(dir.File("plain"), {1});
  EXPECT_THAT(SaveTiffGrid(SixValues(), dir.File("plain"), "x.tif").message(),
              HasSubstr("Not a directory"));
  // Root ignores the permission bits, so the read-only case cannot fail for it.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ASSERT_EQ(mkdir(dir.File("ro").c_str(), 0555), 0);
  const Status denied = SaveTiffGrid(SixValues(), dir.File("ro"), "x.tif");
  EXPECT_THAT(denied.message(), HasSubstr("Permission denied"));
  // A refused save must not leave a temporary file in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("ro")));
}

TEST(TiffWriterTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  testing::WriteBytes(dir.File("x.tif"), {1, 2, 3});
  // A file-size limit makes the write fail part-way.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, exceeding the limit makes the write call fail instead of killing the
  // test process.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // 100 x 100 samples are 20000 pixel bytes, well past the 4096-byte limit, so the write stops
  // part-way.
  const Status st = SaveTiffGrid(Uint16Grid(100, 100, 9), dir.path(), "x.tif");
  // The limit and the signal handler are restored before the checks, so a failed expectation
  // cannot leave them in force.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  // The message names the target path, not a temporary one.
  EXPECT_THAT(st.message(), HasSubstr("write " + dir.File("x.tif")));
  EXPECT_EQ(ReadBytes(dir.File("x.tif")), std::vector<uint8_t>({1, 2, 3}));
  EXPECT_THAT(dir.Names(), ElementsAre("x.tif"));
}

TEST(TiffWriterTest, RefusesSizesTheLayoutCannotHold) {
  TempDir dir;
  Gray16Image wide;
  wide.MaxX = 65536;
  wide.MaxY = 1;
  wide.Stride = 2 * 65536;
  wide.Pix.resize(2 * 65536);
  EXPECT_THAT(SaveTiff(wide, dir.path(), "w.tif").message(), HasSubstr("65535"));
  EXPECT_THAT(SaveTiffGrid(Uint16Grid(65536, 1), dir.path(), "h.tif").message(),
              HasSubstr("65535"));
  Gray16Image four_gib;  // no pixels needed: refused before they are read
  four_gib.MaxX = 65535;
  four_gib.MaxY = 32769;
  // 65535 x 32769 samples at 2 bytes are 4,295,032,830 bytes, above 2^32 = 4,294,967,296; with
  // 32768 rows the pixels would still fit.
  EXPECT_THAT(SaveTiff(four_gib, dir.path(), "g.tif").message(), HasSubstr("4 GiB"));
  EXPECT_TRUE(dir.Names().empty());
  // The largest side still fits.
  EXPECT_TRUE(SaveTiffGrid(Uint16Grid(1, 65535, 3), dir.path(), "ok.tif").ok());
}

TEST(TiffWriterTest, RefusesAnImageBufferSmallerThanItsBounds) {
  TempDir dir;
  Gray16Image img;
  img.MaxX = 3;
  img.MaxY = 2;
  img.Stride = 6;
  img.Pix.resize(11);
  // Three columns by two rows at a 6-byte stride need 12 bytes; 11 must be refused.
  EXPECT_FALSE(SaveTiff(img, dir.path(), "x.tif").ok());
  EXPECT_TRUE(dir.Names().empty());
}

TEST(CreateSubfolderTest, CreatesOnlyWhenNothingIsThere) {
  TempDir dir;
  testing::WriteBytes(dir.File("plain"), {1});
  ASSERT_EQ(mkdir(dir.File("have").c_str(), 0700), 0);
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"", true}, {"have", true}, {"plain", true}, {"new", true}, {"a/b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status st = CreateSubfolder(dir.path(), c.name);
    EXPECT_EQ(st.ok(), c.ok) << st.message();
  }
  struct stat st;
  ASSERT_EQ(stat(dir.File("new").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_THAT(CreateSubfolder(dir.path(), "a/b").message(),
              HasSubstr("mkdir " + dir.path() + "/a/b: No such file or directory"));
  // The failed nested name must not have created "a".
  EXPECT_THAT(dir.Names(), ElementsAre("have", "new", "plain"));
}

}  // namespace
}  // namespace densora
