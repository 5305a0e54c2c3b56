// The header and first image file directory of a classic TIFF file, read
// byte by byte. libtiff quietly repairs some files (it sorts the entries,
// guesses a missing PhotometricInterpretation, reads BigTIFF); the reader
// checks those rules against the file's own bytes with this.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/status.h"

namespace densora::tiff_raw {

struct Entry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint8_t Value[4] = {};  // the value itself, or the offset of the values
};

struct Directory {
  bool BigEndian = false;
  uint64_t FileSize = 0;
  std::vector<Entry> Entries;  // in file order, tags strictly ascending

  const Entry* Find(uint16_t tag) const;
};

// Reads and checks the header ("II" or "MM" with 42) and the first
// directory of the open file fd; refuses entries out of ascending order.
StatusOr<Directory> ReadDirectory(int fd);

// The first value of a BYTE, SHORT or LONG entry, read from the file when it
// does not fit the entry; nullopt for an entry of another type, without
// values or pointing outside the file.
std::optional<uint32_t> FirstValue(int fd, const Directory& dir, const Entry& e);

// FirstValue of the entry with this tag, or `absent` when there is none.
std::optional<uint32_t> FirstValueOr(int fd, const Directory& dir, uint16_t tag, uint32_t absent);

}  // namespace densora::tiff_raw
