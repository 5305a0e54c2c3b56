#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace densora {
namespace {

std::string ErrnoText(const char* op, const std::string& path) {
  return std::string(op) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

Status WriteFileAtomically(const std::string& path_in, std::string_view content, unsigned mode,
                           bool sync) {
  static std::atomic<unsigned long> counter{0};
  // A symbolic link is written through: the file it names gets the new
  // content, and the link stays.
  std::string path = path_in;
  struct stat link {};
  if (::lstat(path_in.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = ::realpath(path_in.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmp = dir + "." + base + ".tmp-" + std::to_string(getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));

  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return Status::Error(ErrnoText("open", path));
  auto fail = [&](const char* op) {
    Status s = Status::Error(ErrnoText(op, path));
    ::close(fd);
    ::unlink(tmp.c_str());
    return s;
  };
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) return fail("chmod");
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write");
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (sync && ::fsync(fd) != 0) return fail("sync");
  if (::close(fd) != 0) {
    Status s = Status::Error(ErrnoText("close", path));
    ::unlink(tmp.c_str());
    return s;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    Status s = Status::Error(ErrnoText("rename", path));
    ::unlink(tmp.c_str());
    return s;
  }
  return Status::Ok();
}

}  // namespace densora
