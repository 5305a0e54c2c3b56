/*
 * Reads the header and first image directory of a classic TIFF file through pread, then answers
 * first-value queries about its tags. ReadDirectory checks byte order, magic number and every
 * offset against the file size, keeping each 12-byte entry with its raw 4-byte value field.
 * FirstValue and FirstValueOr decode an entry later, reading from the same descriptor when the
 * value does not fit inline, so the descriptor must stay open and the Directory supplies the byte
 * order and size they need.
 */
#include "io/tiff_raw_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace densora::tiff_raw {
namespace {

// TIFF field type codes; FirstValue answers no other type.
constexpr uint16_t kTypeByte = 1;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// Loops because pread may return fewer bytes than asked; EINTR is retried, and end of file (0)
// counts as failure.
bool ReadAt(int fd, uint64_t offset, void* buf, size_t len) {
  auto* p = static_cast<uint8_t*>(buf);
  while (len > 0) {
    const ssize_t n = pread(fd, p, len, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    len -= static_cast<size_t>(n);
  }
  return true;
}

// "II" files are little-endian, so bytes 2A 00 read as 42; "MM" files are big-endian.
uint16_t Get16(const uint8_t* p, bool big_endian) {
  return big_endian ? static_cast<uint16_t>(p[0] << 8 | p[1])
                    : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t Get32(const uint8_t* p, bool big_endian) {
  const uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
  return big_endian ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
}

}  // namespace

const Entry* Directory::Find(uint16_t tag) const {
  for (const Entry& e : Entries) {
    if (e.Tag == tag) return &e;
  }
  return nullptr;
}

StatusOr<Directory> ReadDirectory(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return Status::Error(std::string("TIFF: ") + std::strerror(errno));
  Directory dir;
  dir.FileSize = static_cast<uint64_t>(st.st_size);

  uint8_t header[8];
  if (dir.FileSize < sizeof header || !ReadAt(fd, 0, header, sizeof header)) {
    return Status::Error("TIFF: not a TIFF file");
  }
  if (header[0] == 'I' && header[1] == 'I') {
    dir.BigEndian = false;
  } else if (header[0] == 'M' && header[1] == 'M') {
    dir.BigEndian = true;
  } else {
    return Status::Error("TIFF: not a TIFF file");
  }
  const uint16_t magic = Get16(header + 2, dir.BigEndian);
  // 43 is the BigTIFF magic number, reported apart from other bad headers.
  if (magic == 43) return Status::Error("TIFF: BigTIFF files are not supported");
  if (magic != 42) return Status::Error("TIFF: not a TIFF file");

  const uint64_t ifd = Get32(header + 4, dir.BigEndian);
  uint8_t count_bytes[2];
  // An offset below 8 would point into the header; 64-bit sums cannot overflow here.
  if (ifd < 8 || ifd + 2 > dir.FileSize || !ReadAt(fd, ifd, count_bytes, 2)) {
    return Status::Error("TIFF: first image directory lies outside the file");
  }
  const uint16_t count = Get16(count_bytes, dir.BigEndian);
  // Each entry is 12 bytes: 10 entries occupy 120 bytes after the 2-byte count.
  const uint64_t bytes = uint64_t{count} * 12;
  std::vector<uint8_t> raw(bytes);
  if (ifd + 2 + bytes > dir.FileSize || !ReadAt(fd, ifd + 2, raw.data(), raw.size())) {
    return Status::Error("TIFF: image directory runs past the end of the file");
  }
  dir.Entries.resize(count);
  for (uint16_t k = 0; k < count; ++k) {
    const uint8_t* p = raw.data() + uint64_t{k} * 12;
    Entry& e = dir.Entries[k];
    e.Tag = Get16(p, dir.BigEndian);
    e.Type = Get16(p + 2, dir.BigEndian);
    e.Count = Get32(p + 4, dir.BigEndian);
    std::memcpy(e.Value, p + 8, 4);
    // Strictly ascending order also rejects a repeated tag, so Find meets at most one match.
    if (k > 0 && e.Tag <= dir.Entries[k - 1].Tag) {
      return Status::Error("TIFF: directory entries not in ascending tag order (tag " +
                           std::to_string(e.Tag) + " after " +
                           std::to_string(dir.Entries[k - 1].Tag) + ")");
    }
  }
  return dir;
}

std::optional<uint32_t> FirstValue(int fd, const Directory& dir, const Entry& e) {
  size_t size = 0;
  switch (e.Type) {
    case kTypeByte:
      size = 1;
      break;
    case kTypeShort:
      size = 2;
      break;
    case kTypeLong:
      size = 4;
      break;
    default:
      return std::nullopt;
  }
  if (e.Count == 0) return std::nullopt;
  uint8_t buf[4];
  // Values of up to 4 bytes sit inline: SHORT with count 2 is inline, count 3 (6 bytes) is an
  // offset, of which only the first value is read.
  if (uint64_t{e.Count} * size <= 4) {
    std::memcpy(buf, e.Value, 4);
  } else {
    const uint64_t offset = Get32(e.Value, dir.BigEndian);
    if (offset + size > dir.FileSize || !ReadAt(fd, offset, buf, size)) return std::nullopt;
  }
  // A BYTE value is the first byte of the field in either byte order.
  if (size == 1) return buf[0];
  if (size == 2) return Get16(buf, dir.BigEndian);
  return Get32(buf, dir.BigEndian);
}

// `absent` is returned only for a missing tag; a present entry of unsupported type or zero count
// yields nullopt instead.
std::optional<uint32_t> FirstValueOr(int fd, const Directory& dir, uint16_t tag, uint32_t absent) {
  const Entry* e = dir.Find(tag);
  if (e == nullptr) return absent;
  return FirstValue(fd, dir, *e);
}

}  // namespace densora::tiff_raw
