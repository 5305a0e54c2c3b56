// Fixtures for the TIFF tests: a temporary directory, files written by
// libtiff in every supported variant, and hand-made byte sequences for the
// rules libtiff itself would not enforce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace densora::testing {

// A fresh directory below $TMPDIR (or /tmp), removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Names() const;  // sorted entry names

 private:
  std::string path_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A file written through libtiff. Samples are given in host order, SPP per
// pixel, row after row; 8- and 1-bit data as packed bytes.
struct LibtiffFile {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint16_t Bits = 16;
  uint16_t Samples = 1;
  uint16_t Photometric = 1;
  uint16_t Compression = 1;
  uint16_t Predictor = 1;    // 2: horizontal differencing
  uint16_t ExtraSample = 0;  // with 4 samples: 1 associated, 2 unassociated alpha
  bool Tiled = false;        // 16 x 16 tiles
  bool BigEndian = false;
  uint32_t RowsPerStrip = 0;  // 0: the whole image in one strip
};
void WriteWithLibtiff(const std::string& path, const LibtiffFile& layout,
                      const std::vector<uint8_t>& data);
void WriteWithLibtiff16(const std::string& path, const LibtiffFile& layout,
                        const std::vector<uint16_t>& samples);

// One directory entry whose values fit in the entry itself.
struct RawEntry {
  uint16_t Tag;
  uint16_t Type;  // 3 SHORT, 4 LONG
  uint32_t Count;
  uint32_t Value;
};
// Header (magic as given), the pixel bytes at offset 8, then the entries in
// the order given. StripOffsets 8 is the caller's to list.
std::vector<uint8_t> MakeTiff(bool big_endian, const std::vector<RawEntry>& entries,
                              const std::vector<uint8_t>& pixels, uint16_t magic = 42);
// The entries of a one-strip 16-bit grey image, ascending; photometric < 0
// leaves the tag out.
std::vector<RawEntry> Gray16Entries(uint32_t width, uint32_t height, int photometric,
                                    uint32_t byte_count);
// Samples as big- or little-endian bytes.
std::vector<uint8_t> SampleBytes(const std::vector<uint16_t>& v, bool big_endian);

}  // namespace densora::testing
