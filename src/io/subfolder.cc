#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "io/paths.h"
#include "io/tiff.h"

namespace densora {

Status CreateSubfolder(const std::string& root, const std::string& foldername) {
  const std::string path = JoinPath(root, foldername);
  struct stat st;
  // Only "nothing there" leads to a creation; an existing entry of any kind,
  // or a query that failed otherwise, is left for the writes to report.
  if (stat(path.c_str(), &st) == 0 || errno != ENOENT) return Status::Ok();
  if (mkdir(path.c_str(), 0777) != 0) {
    return Status::Error("mkdir " + path + ": " + std::strerror(errno));
  }
  return Status::Ok();
}

}  // namespace densora
