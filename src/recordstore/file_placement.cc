// Building a file under a temporary name and placing it; see
// file_placement.h.
#include "recordstore/file_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "recordstore/store_errors.h"

namespace arpk {
namespace {

std::atomic<unsigned> temporary_count{0};

// The folder part of `path` ("." when it has none) and the name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Flushes `path` (a file or a folder) to the disk.
StoreStatus SyncPath(const std::string& path, int flags, struct stat* st = nullptr) {
  int fd = open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  int error = fsync(fd) == 0 ? 0 : errno;
  if (error == 0 && st != nullptr && fstat(fd, st) != 0) error = errno;
  close(fd);
  return error == 0 ? kStatusOk : StatusFromErrno(error);
}

}  // namespace

StoreStatus TemporaryFile::Make() {
  std::string folder, name;
  SplitPath(path_, folder, name);
  // A name no other process uses (its number is in it) and no other
  // object of this one; O_EXCL guards against a stale file of a process
  // that had the same number once. The real name, cut short so that the
  // temporary one stays within the longest name a folder takes, only
  // tells people what it is.
  std::string shown = name.substr(0, 64);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + "/." + shown + ".new-" + std::to_string(getpid()) + "-" +
                            std::to_string(temporary_count++);
    int fd = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      name_ = candidate;
      return kStatusOk;
    }
    if (errno != EEXIST) return StatusFromErrno(errno);
  }
  return kStatusIoError;
}

StoreStatus TemporaryFile::Place(dev_t& device, ino_t& inode) {
  struct stat st;
  StoreStatus status = SyncPath(name_, 0, &st);
  if (status != kStatusOk) return status;
  if (renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) != 0) {
    // A file system without the no-replace rename: a hard link, which
    // fails the same way when the name is taken; the temporary name goes
    // with the object.
    if (errno != EINVAL && errno != ENOSYS) return StatusFromErrno(errno);
    if (link(name_.c_str(), path_.c_str()) != 0) return StatusFromErrno(errno);
  }
  device = st.st_dev;
  inode = st.st_ino;
  std::string folder, name;
  SplitPath(path_, folder, name);
  // The file is in place and complete even if this fails, but its name
  // may not survive a crash: that write has failed.
  return SyncPath(folder, O_DIRECTORY);
}

// After a rename the temporary name no longer exists, and no one else
// makes a file under it: removing it again is harmless.
void TemporaryFile::Remove() {
  if (name_.empty()) return;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) unlink((name_ + suffix).c_str());
  unlink(name_.c_str());
  name_.clear();
}

}  // namespace arpk
