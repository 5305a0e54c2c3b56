// The file explorer's state: the current directory, its subdirectories,
// its files with the wanted extension, and the current selection.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/status.h"

namespace densora {

struct FileContents {
  std::string Root;                                  // absolute and clean
  std::optional<std::vector<std::string>> DirNames;  // none before a listing
  std::optional<std::vector<std::string>> FileNames;
  std::optional<std::vector<std::string>> Selected;
  std::string Extension;  // ".tif"; never serialised
};

// Compact JSON: {"Root":..,"Dirs":..,"Files":..,"Selected":..}; absent
// lists are null; invalid UTF-8 in names becomes U+FFFD.
std::string FileContentsToJson(const FileContents& fc);

struct DirListing {
  std::vector<std::string> DirNames;
  std::vector<std::string> FileNames;
};

// Lists `dir`: entries in byte order, "." and ".." left out, kinds taken
// without following symbolic links; directories by name, other entries
// whose extension (from the last ".") equals `extension` exactly.
StatusOr<DirListing> ListDirectory(const std::string& dir, const std::string& extension);

// Where a "/filesystem" move leads from `root`: "." stays, ".." goes to the
// parent (the empty path above a top-level folder), anything else is joined
// below root and cleaned.
std::string MoveTarget(const std::string& root, const std::string& move);

// The process's one explorer state, shared by every request. Listing runs
// outside the lock; readers get a consistent copy.
class SharedFileContents {
 public:
  explicit SharedFileContents(std::string extension) { fc_.Extension = std::move(extension); }

  // Lists `rootDir` into the record; a failure is logged and changes
  // nothing. Returns whether the listing succeeded.
  bool UpdateDir(const std::string& rootDir);

  // Applies a "/filesystem" move and returns the resulting state.
  FileContents Move(const std::string& move);

  // Stores the selection and returns the folder it belongs to, in one step.
  std::string SetSelected(std::vector<std::string> selected);
  FileContents Snapshot() const;

 private:
  mutable std::mutex mtx_;
  FileContents fc_;
};

}  // namespace densora
