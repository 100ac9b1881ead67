// The file calls on the operating system; see file_system.h.
#include "platform/host/file_system.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace arpk {
namespace {

// Passes each operation to its system call and turns a negative return into the errno value, which
// must still be that of the call when Outcome reads it. Open also moves its new descriptor above
// the standard ones.
SysResult Outcome(long value) { return value < 0 ? SysResult::Failed(errno) : SysResult{value, 0}; }

class PosixFileSystem final : public FileSystem {
 public:
  SysResult Open(const std::string& path, int flags, mode_t mode) override {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) return SysResult::Failed(errno);
    return Outcome(AboveStandardDescriptors(fd));
  }
  SysResult Write(int fd, const void* data, size_t size) override {
    return Outcome(::write(fd, data, size));
  }
  SysResult Close(int fd) override { return Outcome(::close(fd)); }
  SysResult LockRange(int fd, const struct flock& range) override {
    struct flock copy = range;
    return Outcome(::fcntl(fd, F_OFD_SETLK, &copy));
  }
  SysResult LockWhole(int fd, int operation) override { return Outcome(::flock(fd, operation)); }
  SysResult Stat(const std::string& path, struct stat& out) override {
    return Outcome(::stat(path.c_str(), &out));
  }
  SysResult StatOpen(int fd, struct stat& out) override { return Outcome(::fstat(fd, &out)); }
  SysResult Truncate(int fd, off_t length) override { return Outcome(::ftruncate(fd, length)); }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem files;
  return files;
}

int AboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  // If open returned 1 because that number was free, this yields 3 or the next free one; on
  // failure fd is closed all the same, leaving the caller nothing to release.
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int e = errno;
  ::close(fd);
  // close may overwrite errno, which the caller reads when moved is -1.
  errno = e;
  return moved;
}

}  // namespace arpk
