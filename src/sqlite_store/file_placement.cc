// Building a file under a temporary name and placing it; see
// file_placement.h.
#include "sqlite_store/file_placement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "sqlite_store/side_files.h"
#include "sqlite_store/store_errors.h"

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

// How long a leftover must have been left untouched before it is taken
// for one: a live process of another machine, whose number means nothing
// here, writes its file or its log, or holds it open and locked.
constexpr time_t kLeftoverAge = 60;

// The process number in `entry` when it is ".SHOWN.new-PID-N" of `shown`,
// or one of its "-wal", "-shm" or "-journal" files; 0 otherwise. `base` is
// then the temporary file's own name.
pid_t LeftoverOwner(const std::string& entry, const std::string& shown, std::string& base) {
  const std::string prefix = "." + shown + ".new-";
  if (entry.compare(0, prefix.size(), prefix) != 0) return 0;
  size_t at = prefix.size(), digits = 0;
  long pid = 0;
  while (at < entry.size() && entry[at] >= '0' && entry[at] <= '9' && digits < 9) {
    pid = pid * 10 + (entry[at++] - '0');
    ++digits;
  }
  if (digits == 0 || at >= entry.size() || entry[at++] != '-') return 0;
  size_t count_digits = 0;
  while (at < entry.size() && entry[at] >= '0' && entry[at] <= '9') ++at, ++count_digits;
  if (count_digits == 0) return 0;
  const std::string rest = entry.substr(at);
  if (!rest.empty() && std::ranges::find(kSideFileSuffixes, rest) == kSideFileSuffixes.end())
    return 0;
  base = entry.substr(0, at);
  return static_cast<pid_t>(pid);
}

// Whether `path` is a plain file changed less than kLeftoverAge ago, or
// one some process holds a lock on; a missing file is neither.
bool InUse(const std::string& path, time_t now) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno != ENOENT;
  if (!S_ISREG(st.st_mode) || now - st.st_mtime < kLeftoverAge) return true;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool locked = fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
  close(fd);
  return locked;
}

// Removes the temporary files that processes which are gone left of
// `shown` in `folder` (a crash or a kill in the middle of a create or of
// an import into a new file): only names of that pattern, only of a
// process number that no process here has, and only a file and its side
// files none of which is locked or was changed in the last minute. A file
// that cannot be looked at or removed stays; this never fails the create.
void RemoveLeftovers(const std::string& folder, const std::string& shown) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> bases;
  while (const dirent* e = readdir(dir)) {
    std::string base;
    const pid_t pid = LeftoverOwner(e->d_name, shown, base);
    if (pid <= 0 || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask
    if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
  }
  closedir(dir);
  const time_t now = time(nullptr);
  for (const std::string& base : bases) {
    const std::string path = folder + "/" + base;
    bool busy = InUse(path, now);
    for (const char* suffix : kSideFileSuffixes) busy = busy || InUse(path + suffix, now);
    if (busy) continue;
    RemoveSideFiles(path);
    unlink(path.c_str());
  }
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
  RemoveLeftovers(folder, shown);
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
  RemoveSideFiles(name_);
  unlink(name_.c_str());
  name_.clear();
}

}  // namespace arpk
