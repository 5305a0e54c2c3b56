/*
 * Builds a ReplacementFile by resolving the real target, opening a fresh temporary file in the
 * same directory and copying the old permission bits onto it. Write appends to that file, Commit
 * closes it and renames it over the target, and any failure goes through Fail, which closes and
 * removes the temporary file. The done_ flag records that the temporary file no longer needs
 * removing, so the destructor only cleans up a file that was neither committed nor failed.
 * WriteFileAtomically runs Create, Write and Commit in that order.
 */
#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace densora {
namespace {

// Reads errno, so it has to be called before any other system call can change it.
std::string ErrnoText(const char* op, const std::string& path) {
  return std::string(op) + " " + path + ": " + std::strerror(errno);
}

// The file actually replaced: a symbolic link is written through, as
// opening the name for writing would.
std::string Target(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // When realpath fails, as for a dangling link, the link's own name is returned and the rename
    // replaces the link.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string out(real);
      std::free(real);
      return out;
    }
  }
  return path;
}

// Creates a fresh hidden file beside target; returns its descriptor or -1.
int CreateTemp(const std::string& target, unsigned mode, std::string* tmp_path) {
  // Shared by all calls in the process, so two files created in the same process never get the
  // same counter value.
  static std::atomic<uint64_t> counter{0};
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tmp_path = dir + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter.fetch_add(1)) + "-" + std::to_string(rd());
    const int fd = ::open(tmp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // O_EXCL guarantees the file is new. Only a name clash is retried; any other error returns -1
    // with errno still set for the message.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

StatusOr<ReplacementFile> ReplacementFile::Create(const std::string& path, unsigned mode) {
  std::string target = Target(path);
  std::string tmp;
  const int fd = CreateTemp(target, mode, &tmp);
  if (fd < 0) return Status::Error(ErrnoText("create", path));
  ReplacementFile file(path, std::move(target), std::move(tmp), fd);
  struct stat old {};
  if (::stat(file.target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::fchmod(fd, old.st_mode & 07777) != 0) {
    return file.Fail("chmod");
  }
  return file;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      tmp_(std::move(other.tmp_)),
      fd_(other.fd_),
      done_(other.done_) {
  // The moved-from object is marked done, so its destructor neither closes the descriptor nor
  // removes the temporary file.
  other.fd_ = -1;
  other.done_ = true;
}

ReplacementFile::~ReplacementFile() {
  if (done_) return;
  if (fd_ >= 0) ::close(fd_);
  ::unlink(tmp_.c_str());
}

Status ReplacementFile::Fail(const char* op) {
  // The message is built before close and unlink, which could change errno.
  Status st = Status::Error(ErrnoText(op, path_));
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(tmp_.c_str());
  // Marks the object done so the destructor does not remove the file a second time.
  done_ = true;
  return st;
}

Status ReplacementFile::Write(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // write may store fewer bytes than asked; the loop continues from where it stopped until size
    // reaches zero.
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that stores nothing would otherwise leave no errno for the message.
      if (n == 0) errno = EIO;
      return Fail("write");
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return Status::Ok();
}

Status ReplacementFile::Commit(bool sync) {
  if (sync && ::fsync(fd_) != 0) return Fail("sync");
  // The rename publishes the file, so a failed close (lost data) stops it.
  const int rc = ::close(fd_);
  // Cleared before rc is checked, so Fail does not close the descriptor a second time.
  fd_ = -1;
  if (rc != 0) return Fail("close");
  // The temporary file sits in the target's own directory, so the rename stays within one file
  // system and swaps the content in one step.
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) return Fail("rename");
  done_ = true;
  return Status::Ok();
}

Status WriteFileAtomically(const std::string& path, std::string_view content, unsigned mode,
                           bool sync) {
  StatusOr<ReplacementFile> file = ReplacementFile::Create(path, mode);
  if (!file.ok()) return file.status();
  if (Status st = file->Write(content.data(), content.size()); !st.ok()) return st;
  return file->Commit(sync);
}

}  // namespace densora
