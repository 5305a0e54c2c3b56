/*
 * Holds the file explorer's state, lists directories and writes the state as JSON. ListDirectory
 * reads and sorts a directory into folders and matching files, and MoveTarget turns a move request
 * into a path. SharedFileContents uses both under one mutex: it copies what it needs out under the
 * lock, lists the directory without holding the lock, then stores the result under the lock again.
 * Readers only get copies, so no caller holds a reference into the shared record.
 */
#include "io/file_contents.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/json_fields.h"
#include "io/logger.h"
#include "io/paths.h"

namespace densora {
namespace {

// An absent list is written as null, while an empty one is written as [].
void AppendList(std::string* out, const std::optional<std::vector<std::string>>& list) {
  if (!list) {
    *out += "null";
    return;
  }
  *out += '[';
  for (size_t i = 0; i < list->size(); ++i) {
    if (i > 0) *out += ',';
    *out += JsonQuote((*list)[i]);
  }
  *out += ']';
}

}  // namespace

std::string FileContentsToJson(const FileContents& fc) {
  std::string out = "{\"Root\":" + JsonQuote(fc.Root) + ",\"Dirs\":";
  AppendList(&out, fc.DirNames);
  out += ",\"Files\":";
  AppendList(&out, fc.FileNames);
  out += ",\"Selected\":";
  AppendList(&out, fc.Selected);
  out += '}';
  return out;
}

StatusOr<DirListing> ListDirectory(const std::string& dir, const std::string& extension) {
  // An empty name is reported as "no such file" without calling opendir.
  DIR* d = dir.empty() ? nullptr : ::opendir(dir.c_str());
  if (d == nullptr) {
    int err = dir.empty() ? ENOENT : errno;
    return Status::Error("open " + dir + ": " + std::strerror(err));
  }
  struct Entry {
    std::string name;
    bool is_dir;
  };
  std::vector<Entry> entries;
  // readdir returns null both at the end and on an error, so errno is cleared before each call to
  // tell the two apart.
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = e->d_type == DT_DIR;
    // Some file systems give no type; lstat-style fstatat then decides, so a link to a directory
    // counts as a file.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      is_dir = ::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::move(name), is_dir});
    errno = 0;
  }
  int read_err = errno;
  ::closedir(d);
  if (read_err != 0) return Status::Error("readdirent " + dir + ": " + std::strerror(read_err));
  // Ordered by std::string comparison, so "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  DirListing out;
  for (const Entry& e : entries) {
    if (e.is_dir) {
      out.DirNames.push_back(e.name);
      continue;
    }
    // The extension includes the dot, and a name without a dot has an empty one; "x.tar.tif" gives
    // ".tif" and "README" gives "".
    size_t dot = e.name.rfind('.');
    std::string_view ext =
        dot == std::string::npos ? std::string_view() : std::string_view(e.name).substr(dot);
    if (ext == extension) out.FileNames.push_back(e.name);
  }
  return out;
}

std::string MoveTarget(const std::string& root, const std::string& move) {
  if (move == ".") return root;
  if (move == "..") {
    // For root "/a/b" the result is "/a", and for "/a" it is "". The same happens for root "/".
    size_t slash = root.rfind('/');
    if (slash == std::string::npos) return root;
    return root.substr(0, slash);  // the part before the last "/"
  }
  return JoinPath(root, move);
}

bool SharedFileContents::UpdateDir(const std::string& rootDir) {
  std::string extension;
  {
    std::lock_guard<std::mutex> lock(mtx_);
    extension = fc_.Extension;
  }
  StatusOr<DirListing> listing = ListDirectory(rootDir, extension);
  if (!listing.ok()) {
    Log(listing.status().message());
    return false;
  }
  std::lock_guard<std::mutex> lock(mtx_);
  fc_.Root = rootDir;
  fc_.DirNames = std::move(listing->DirNames);
  fc_.FileNames = std::move(listing->FileNames);
  // A new listing clears the selection to an empty list rather than null.
  fc_.Selected = std::vector<std::string>();
  return true;
}

// Root is read under the lock and the listing is then made outside it; Snapshot returns the state
// that results, which is unchanged when the listing fails.
FileContents SharedFileContents::Move(const std::string& move) {
  std::string root;
  {
    std::lock_guard<std::mutex> lock(mtx_);
    root = fc_.Root;
  }
  UpdateDir(MoveTarget(root, move));
  return Snapshot();
}

std::string SharedFileContents::SetSelected(std::vector<std::string> selected) {
  // Taking the root under the same lock ensures the returned folder is the one the stored
  // selection belongs to.
  std::lock_guard<std::mutex> lock(mtx_);
  fc_.Selected = std::move(selected);
  return fc_.Root;
}

FileContents SharedFileContents::Snapshot() const {
  std::lock_guard<std::mutex> lock(mtx_);
  return fc_;
}

}  // namespace densora
