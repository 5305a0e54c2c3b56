/*
 * Tests OpenTiff and ReadTiffGrid on 16-bit grey files written by libtiff across compressions,
 * predictors, strips, tiles and byte orders. It also covers other pixel kinds, which must decode
 * without a grid, and hand-assembled files that break the format's rules. ExpectGrid is the common
 * check: it reads a file through both entry points, converts OpenTiff's image with Gray16ToUint16,
 * and requires the same grid and maximum from each. Broken files must fail with the same message
 * from both functions and print nothing to stderr, including when read from several threads at
 * once.
 */
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "core/gray16_convert.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "io/tiff.h"
#include "io/tiff_fixtures_support.h"

namespace densora {
namespace {

using ::testing::HasSubstr;
using testing::LibtiffFile;
using testing::MakeTiff;
using testing::RawEntry;
using testing::TempDir;

constexpr uint32_t kW = 37;  // odd sizes: partial tiles and strips
constexpr uint32_t kH = 23;

// Values covering both extremes and every byte position.
std::vector<uint16_t> Pattern(uint32_t w, uint32_t h, uint32_t spp = 1) {
  std::vector<uint16_t> v(size_t{w} * h * spp);
  // Depends only on k, so the file written and the grid expected come from the same vector.
  for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<uint16_t>(k * 2654435761u >> 7);
  v[0] = 0;
  v[v.size() - 1] = 65535;
  return v;
}

Uint16Grid GridOf(const std::vector<uint16_t>& v, uint32_t w, uint32_t h, bool invert) {
  // Copies the samples row-major into an h x w grid. With invert, each v becomes 65535 - v, which
  // is what a WhiteIsZero file must read as.
  Uint16Grid g(h, w);
  for (size_t k = 0; k < v.size(); ++k) g.data()[k] = invert ? 65535 - v[k] : v[k];
  return g;
}

// Reads through both entry points and checks they agree with `want`.
void ExpectGrid(const std::string& dir, const std::string& name, const Uint16Grid& want) {
  StatusOr<DecodedImage> img = OpenTiff(dir, name);
  ASSERT_TRUE(img.ok()) << img.status().message();
  ASSERT_EQ(img->Kind, PixelKind::Gray16);
  EXPECT_EQ(img->Gray.MinX, 0);
  EXPECT_EQ(img->Gray.MinY, 0);
  // The stride is in bytes: two per 16-bit sample, with no row padding.
  EXPECT_EQ(img->Gray.Stride, 2 * want.cols());
  GridWithMax g = Gray16ToUint16(*img);
  ASSERT_TRUE(g.Err.ok());
  EXPECT_TRUE(g.Grid == want);
  uint16_t max_val = 0;
  // The expected maximum is computed here independently of the reader.
  for (size_t k = 0; k < want.size(); ++k) max_val = std::max(max_val, want.data()[k]);
  EXPECT_EQ(g.MaxVal, max_val);

  // The direct path must agree with OpenTiff followed by conversion.
  StatusOr<RawGrid> raw = ReadTiffGrid(dir, name);
  ASSERT_TRUE(raw.ok()) << raw.status().message();
  EXPECT_EQ(raw->Kind, PixelKind::Gray16);
  EXPECT_TRUE(raw->Grid == g.Grid);
  EXPECT_EQ(raw->MaxVal, g.MaxVal);
}

struct Variant {
  const char* name;
  uint16_t compression;
  uint16_t predictor;
  bool tiled;
  bool big_endian;
  uint32_t rows_per_strip;
  uint16_t photometric;
};

class LibtiffVariantTest : public ::testing::TestWithParam<Variant> {};

TEST_P(LibtiffVariantTest, Reads16BitGrey) {
  const Variant& v = GetParam();
  TempDir dir;
  LibtiffFile layout;
  layout.Width = kW;
  layout.Height = kH;
  layout.Compression = v.compression;
  layout.Predictor = v.predictor;
  layout.Tiled = v.tiled;
  layout.BigEndian = v.big_endian;
  layout.RowsPerStrip = v.rows_per_strip;
  layout.Photometric = v.photometric;
  const std::vector<uint16_t> samples = Pattern(kW, kH);
  testing::WriteWithLibtiff16(dir.File("a.tif"), layout, samples);
  // Photometric 0 is WhiteIsZero, so those variants expect the inverted pattern.
  ExpectGrid(dir.path(), "a.tif", GridOf(samples, kW, kH, v.photometric == 0));
}

// The rows combine predictor 2 with LZW and both Deflate codes, strip heights of 3, 4, 5 and 7
// that do not divide 23, and tiles in both byte orders. Each row's name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    AllLayouts, LibtiffVariantTest,
    ::testing::Values(Variant{"None", COMPRESSION_NONE, 1, false, false, 0, 1},
                      Variant{"NoneBigEndian", COMPRESSION_NONE, 1, false, true, 0, 1},
                      Variant{"NoneStrips", COMPRESSION_NONE, 1, false, false, 5, 1},
                      Variant{"NoneTiles", COMPRESSION_NONE, 1, true, true, 0, 1},
                      Variant{"Lzw", COMPRESSION_LZW, 1, false, false, 4, 1},
                      Variant{"LzwPredictorBigEndian", COMPRESSION_LZW, 2, false, true, 0, 1},
                      Variant{"Deflate8", COMPRESSION_ADOBE_DEFLATE, 1, false, false, 0, 1},
                      Variant{"Deflate32946", COMPRESSION_DEFLATE, 2, false, false, 7, 1},
                      Variant{"DeflateTiles", COMPRESSION_ADOBE_DEFLATE, 2, true, false, 0, 1},
                      Variant{"PackBits", COMPRESSION_PACKBITS, 1, false, true, 3, 1},
                      Variant{"PackBitsTiles", COMPRESSION_PACKBITS, 1, true, false, 0, 1},
                      Variant{"WhiteIsZero", COMPRESSION_NONE, 1, false, false, 0, 0},
                      Variant{"WhiteIsZeroLzwTiles", COMPRESSION_LZW, 2, true, true, 0, 0}),
    [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

struct OtherKind {
  const char* name;
  uint16_t bits, samples, photometric, extra;
  PixelKind kind;
};

class OtherKindTest : public ::testing::TestWithParam<OtherKind> {};

TEST_P(OtherKindTest, DecodesToItsKindWithoutPixels) {
  const OtherKind& k = GetParam();
  TempDir dir;
  LibtiffFile layout;
  layout.Width = kW;
  layout.Height = kH;
  layout.Bits = k.bits;
  layout.Samples = k.samples;
  layout.Photometric = k.photometric;
  layout.ExtraSample = k.extra;
  layout.Compression = COMPRESSION_LZW;
  // The packed row length, as in WriteWithLibtiff: Gray1 gives (37 + 7) / 8 = 5 bytes and Rgba16
  // gives 37 x 4 x 2 = 296.
  const size_t line = (size_t{kW} * k.samples * k.bits + 7) / 8;
  std::vector<uint8_t> data(line * kH);
  // Arbitrary bytes, since only the reported kind is checked.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  testing::WriteWithLibtiff(dir.File("o.tif"), layout, data);

  StatusOr<DecodedImage> img = OpenTiff(dir.path(), "o.tif");
  ASSERT_TRUE(img.ok()) << img.status().message();
  EXPECT_EQ(img->Kind, k.kind);
  GridWithMax g = Gray16ToUint16(*img);
  // These kinds open successfully, but conversion refuses them with this message, an empty grid
  // and a zero maximum.
  EXPECT_EQ(g.Err.message(), "Image not Gray16 format");
  EXPECT_TRUE(g.Grid.empty());
  EXPECT_EQ(g.MaxVal, 0);

  StatusOr<RawGrid> raw = ReadTiffGrid(dir.path(), "o.tif");
  ASSERT_TRUE(raw.ok()) << raw.status().message();
  EXPECT_EQ(raw->Kind, k.kind);
  EXPECT_TRUE(raw->Grid.empty());
}

// Photometric 0 and 1 are grey, 2 is RGB and 3 is palette. For four samples, extra 2 marks
// unassociated and 1 associated alpha.
INSTANTIATE_TEST_SUITE_P(Kinds, OtherKindTest,
                         ::testing::Values(OtherKind{"Gray8", 8, 1, 1, 0, PixelKind::Gray8},
                                           OtherKind{"Gray1", 1, 1, 0, 0, PixelKind::Gray1},
                                           OtherKind{"Palette8", 8, 1, 3, 0, PixelKind::Palette},
                                           OtherKind{"Rgb8", 8, 3, 2, 0, PixelKind::Rgb8},
                                           OtherKind{"Rgba8", 8, 4, 2, 2, PixelKind::Rgba8},
                                           OtherKind{"Rgb16", 16, 3, 2, 0, PixelKind::Rgb16},
                                           OtherKind{"Rgba16", 16, 4, 2, 1, PixelKind::Rgba16}),
                         [](const ::testing::TestParamInfo<OtherKind>& info) {
                           return info.param.name;
                         });

// Hand-made files for the rules checked on the file's own bytes.
const std::vector<uint16_t> kSix = {0, 1, 2, 256, 65535, 4660};

TEST(TiffReaderTest, BigAndLittleEndianGiveTheSameGrid) {
  TempDir dir;
  for (bool be : {false, true}) {
    const std::string name = be ? "mm.tif" : "ii.tif";
    // Byte count 12 = 6 samples x 2 bytes.
    testing::WriteBytes(dir.File(name), MakeTiff(be, testing::Gray16Entries(3, 2, 1, 12),
                                                 testing::SampleBytes(kSix, be)));
    ExpectGrid(dir.path(), name, GridOf(kSix, 3, 2, false));
  }
}

TEST(TiffReaderTest, MissingPhotometricReadsAsWhiteIsZero) {
  // libtiff alone would guess BlackIsZero here.
  TempDir dir;
  // All-zero samples with no photometric tag must read as 65535 everywhere.
  const std::vector<uint16_t> zeros(6, 0);
  testing::WriteBytes(dir.File("a.tif"), MakeTiff(false, testing::Gray16Entries(3, 2, -1, 12),
                                                  testing::SampleBytes(zeros, false)));
  ExpectGrid(dir.path(), "a.tif", Uint16Grid(2, 3, 65535));
}

TEST(TiffReaderTest, AcceptsCompressionZeroAndMissingSamplesPerPixel) {
  TempDir dir;
  std::vector<RawEntry> e = testing::Gray16Entries(3, 2, 1, 12);
  // e[3] is Compression in the order Gray16Entries builds.
  e[3].Value = 0;  // Compression 0: none
  // Drops SamplesPerPixel (tag 277), so the reader must assume one sample.
  std::erase_if(e, [](const RawEntry& x) { return x.Tag == 277; });
  testing::WriteBytes(dir.File("a.tif"), MakeTiff(true, e, testing::SampleBytes(kSix, true)));
  ExpectGrid(dir.path(), "a.tif", GridOf(kSix, 3, 2, false));
}

TEST(TiffReaderTest, EmptyImageReadsBack) {
  TempDir dir;
  // Height 0 with no pixel bytes must give a 0 x 4 grid, not an error.
  testing::WriteBytes(dir.File("e.tif"), MakeTiff(false, testing::Gray16Entries(4, 0, 1, 0), {}));
  ExpectGrid(dir.path(), "e.tif", Uint16Grid(0, 4));
}

struct Broken {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* message;  // a part of the error
};

std::vector<Broken> BrokenFiles() {
  const auto pix = testing::SampleBytes(kSix, false);
  const auto good = testing::Gray16Entries(3, 2, 1, 12);
  // Copies the valid entries with one tag's value replaced.
  auto with = [&](uint16_t tag, uint32_t value) {
    std::vector<RawEntry> e = good;
    for (RawEntry& x : e) {
      if (x.Tag == tag) x.Value = value;
    }
    return MakeTiff(false, e, pix);
  };
  std::vector<RawEntry> unsorted = good;
  // Swapping length and bits breaks the ascending order.
  std::swap(unsorted[1], unsorted[2]);
  std::vector<RawEntry> duplicate = good;
  // A second BitsPerSample right after the first gives two equal neighbouring tags, which the same
  // ascending check rejects.
  duplicate.insert(duplicate.begin() + 3, good[2]);
  std::vector<RawEntry> no_bits = good;
  no_bits.erase(no_bits.begin() + 2);
  std::vector<uint8_t> truncated =
      MakeTiff(false, testing::Gray16Entries(300, 200, 1, 120000), pix);
  std::vector<uint8_t> wrong_magic = MakeTiff(false, good, pix);
  wrong_magic[0] = wrong_magic[1] = 'X';
  // 65535 x 65535 16-bit samples would need about 8.6 GB.
  std::vector<RawEntry> big = testing::Gray16Entries(65535, 65535, 1, 12);
  // Claims 30000 x 30000 x 2 = 1.8e9 bytes from a 12-byte LZW strip.
  std::vector<RawEntry> huge_lzw = testing::Gray16Entries(30000, 30000, 1, 12);
  huge_lzw[3].Value = COMPRESSION_LZW;

  // HeaderOnly points its first directory at offset 200 in an 8-byte file; magic 43 is the BigTIFF
  // header.
  return {
      {"WrongByteOrderMark", wrong_magic, "not a TIFF file"},
      {"Magic41", MakeTiff(false, good, pix, 41), "not a TIFF file"},
      {"BigTiff", MakeTiff(false, good, pix, 43), "BigTIFF"},
      {"Empty", {}, "not a TIFF file"},
      {"HeaderOnly", {'I', 'I', 42, 0, 200, 0, 0, 0}, "outside the file"},
      {"UnsortedTags", MakeTiff(false, unsorted, pix), "ascending tag order"},
      {"DuplicateTag", MakeTiff(false, duplicate, pix), "ascending tag order"},
      {"NoBitsPerSample", MakeTiff(false, no_bits, pix), "BitsPerSample missing"},
      {"ZeroBits", with(258, 0), "BitsPerSample must not be 0"},
      {"FourBits", with(258, 4), "unsupported BitsPerSample 4"},
      {"Jpeg", with(259, 7), "unsupported compression 7"},
      {"Ccitt", with(259, 3), "unsupported compression 3"},
      {"Cmyk", with(262, 5), "unsupported PhotometricInterpretation 5"},
      {"TooLittleData", truncated, "too little pixel data"},
      {"Huge", MakeTiff(false, big, pix), "image too large"},
      {"ImplausibleRatio", MakeTiff(false, huge_lzw, pix), "implausible compression ratio"},
  };
}

TEST(TiffReaderTest, RefusesBrokenFiles) {
  TempDir dir;
  // Each case overwrites b.tif. Stderr is captured around both calls to show that libtiff's own
  // messages never reach it, and both entry points must fail with identical text.
  for (const Broken& b : BrokenFiles()) {
    SCOPED_TRACE(b.name);
    testing::WriteBytes(dir.File("b.tif"), b.bytes);
    ::testing::internal::CaptureStderr();
    StatusOr<DecodedImage> img = OpenTiff(dir.path(), "b.tif");
    StatusOr<RawGrid> raw = ReadTiffGrid(dir.path(), "b.tif");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // libtiff stays quiet
    ASSERT_FALSE(img.ok());
    EXPECT_THAT(img.status().message(), HasSubstr(b.message));
    ASSERT_FALSE(raw.ok());
    EXPECT_EQ(raw.status().message(), img.status().message());
  }
}

TEST(TiffReaderTest, RefusesTooLittlePixelData) {
  TempDir dir;
  for (uint16_t c :
       {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
    // The one strip libtiff wrote, then half of it: once with its full
    // length still declared (the file ends early), once declared honestly
    // (the data decodes to too few samples).
    LibtiffFile layout;
    layout.Width = 64;
    layout.Height = 64;
    layout.Compression = c;
    testing::WriteWithLibtiff16(dir.File("full.tif"), layout, Pattern(64, 64));
    const std::vector<uint8_t> full = testing::ReadBytes(dir.File("full.tif"));
    TIFF* tif = TIFFOpen(dir.File("full.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // The offset and length of strip 0 are read back through libtiff, so the cut follows what each
    // codec actually produced.
    const uint64_t offset = TIFFGetStrileOffset(tif, 0);
    const uint64_t count = TIFFGetStrileByteCount(tif, 0);
    TIFFClose(tif);
    const std::vector<uint8_t> half(full.begin() + offset, full.begin() + offset + count / 2);
    for (bool honest : {false, true}) {
      SCOPED_TRACE(std::to_string(c) + (honest ? " honest" : " declared full"));
      std::vector<RawEntry> e = testing::Gray16Entries(64, 64, 1, honest ? count / 2 : count);
      e[3].Value = c;
      // MakeTiff places the half strip at offset 8, where StripOffsets points.
      testing::WriteBytes(dir.File("t.tif"), MakeTiff(false, e, half));
      ::testing::internal::CaptureStderr();
      StatusOr<RawGrid> raw = ReadTiffGrid(dir.path(), "t.tif");
      StatusOr<DecodedImage> img = OpenTiff(dir.path(), "t.tif");
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      ASSERT_FALSE(raw.ok());
      // Only the prefix is checked, since the rest of the message depends on the codec.
      EXPECT_THAT(raw.status().message(), HasSubstr("TIFF: "));
      EXPECT_FALSE(img.ok());
    }
  }
}

TEST(TiffReaderTest, MessagesStayWithTheirHandleAcrossThreads) {
  // A bad PackBits file read once gives the reference message. Then four threads alternate between
  // good and bad files, 25 reads each. Success on the bad file, failure on the good one, or a
  // different message counts against that thread.
  TempDir dir;
  LibtiffFile layout;
  layout.Width = 64;
  layout.Height = 64;
  layout.Compression = COMPRESSION_PACKBITS;
  testing::WriteWithLibtiff16(dir.File("good.tif"), layout, Pattern(64, 64));
  std::vector<RawEntry> e = testing::Gray16Entries(64, 64, 1, 100);
  e[3].Value = COMPRESSION_PACKBITS;
  // 100 bytes of 0x7F cannot decode to the 64 x 64 x 2 = 8192 bytes declared.
  testing::WriteBytes(dir.File("bad.tif"), MakeTiff(false, e, std::vector<uint8_t>(100, 0x7F)));
  const Status bad_once = ReadTiffGrid(dir.path(), "bad.tif").status();
  ASSERT_FALSE(bad_once.message().empty());

  ::testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread writes only failures[t], so the shared vector needs no lock.
    threads.emplace_back([&, t] {
      for (int k = 0; k < 25; ++k) {
        const bool good = (k + t) % 2 == 0;
        StatusOr<RawGrid> r = ReadTiffGrid(dir.path(), good ? "good.tif" : "bad.tif");
        if (good ? !r.ok() : r.ok() || r.status().message() != bad_once.message()) ++failures[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(TiffReaderTest, ReportsFileSystemErrors) {
  TempDir dir;
  StatusOr<DecodedImage> missing = OpenTiff(dir.path(), "nope.tif");
  ASSERT_FALSE(missing.ok());
  // The message is "open", the joined path, then the system's error text.
  EXPECT_EQ(missing.status().message(),
            "open " + dir.path() + "/nope.tif: No such file or directory");
  // A directory named like an image must be refused by both entry points.
  ASSERT_EQ(mkdir(dir.File("d.tif").c_str(), 0777), 0);
  EXPECT_FALSE(OpenTiff(dir.path(), "d.tif").ok());
  EXPECT_FALSE(ReadTiffGrid(dir.path(), "d.tif").ok());
}

TEST(TiffReaderTest, JoinsAndCleansThePath) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0777), 0);
  testing::WriteBytes(dir.File("a.tif"), MakeTiff(false, testing::Gray16Entries(3, 2, 1, 12),
                                                  testing::SampleBytes(kSix, false)));
  // "<dir>//sub/" joined with "../a.tif" cleans to "<dir>/a.tif".
  EXPECT_TRUE(OpenTiff(dir.path() + "//sub/", "../a.tif").ok());
}

}  // namespace
}  // namespace densora
