// Replacing a file's whole content so that a crash or a full disk never
// leaves it truncated: the bytes go to a hidden new file beside it, which
// is renamed over the old name only once everything is written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/status.h"

namespace densora {

class ReplacementFile {
 public:
  // Starts the new content of `path`. A new file gets `mode` before the
  // umask; an existing one keeps its permission bits; a symbolic link is
  // written through (the file it names changes, the link stays).
  static StatusOr<ReplacementFile> Create(const std::string& path, unsigned mode);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ~ReplacementFile();  // an uncommitted file is removed

  Status Write(const void* data, size_t size);
  // Closes the new file and renames it over the old one; with `sync` the
  // data reaches the disk first.
  Status Commit(bool sync);

 private:
  ReplacementFile(std::string path, std::string target, std::string tmp, int fd)
      : path_(std::move(path)), target_(std::move(target)), tmp_(std::move(tmp)), fd_(fd) {}
  Status Fail(const char* op);

  std::string path_;    // as given, for messages
  std::string target_;  // the file replaced
  std::string tmp_;
  int fd_ = -1;
  bool done_ = false;
};

// The whole content at once.
Status WriteFileAtomically(const std::string& path, std::string_view content, unsigned mode,
                           bool sync);

}  // namespace densora
