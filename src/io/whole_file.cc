#include "io/whole_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace densora {

StatusOr<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Error("open " + path + ": " + std::strerror(errno));
  // A folder opens as a stream on this system but has no content to read.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Status::Error("read " + path + ": " + std::strerror(EISDIR));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Status::Error("read " + path + ": " + std::strerror(errno));
  return std::move(text).str();
}

}  // namespace densora
