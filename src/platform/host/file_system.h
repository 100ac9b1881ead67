// The operating system's file calls that the program and its record store
// make for themselves: opening, writing, locking and closing the pack list
// and the record store's lock descriptors. They go through this narrow
// interface so that a test can make any one of them fail (see
// FaultyFileSystem); SQLite's own file access does not pass here.
//
// Every call answers a SysResult: the call's value (a descriptor, a byte
// count) or the errno value it failed with. An interrupted call (EINTR) is
// answered as such, never retried here: the caller decides whether a
// pending signal ends the program. A result must be looked at: a caller
// that drops one on purpose says so with (void) and why.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace arpk {

struct [[nodiscard]] SysResult {
  long value = 0;  // the call's result when it succeeded
  int error = 0;   // errno of a failed call; 0 on success
  bool ok() const { return error == 0; }
  static SysResult Failed(int error) { return SysResult{-1, error}; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path` with open(2) `flags` and `mode`, always close-on-exec. The
  // descriptor is never 0, 1 or 2: a standard stream that happens to be
  // closed is not taken over by a file.
  virtual SysResult Open(const std::string& path, int flags, mode_t mode) = 0;
  // Writes up to `size` bytes; the value is the number written.
  virtual SysResult Write(int fd, const void* data, size_t size) = 0;
  // Closes `fd`. The descriptor is gone even when this fails (as on Linux).
  virtual SysResult Close(int fd) = 0;
  // Sets or clears an open-file-description byte-range lock without waiting
  // (fcntl F_OFD_SETLK): EAGAIN or EACCES when another holds it.
  virtual SysResult LockRange(int fd, const struct flock& range) = 0;
  // flock(2) with `operation` (LOCK_EX | LOCK_NB, LOCK_UN).
  virtual SysResult LockWhole(int fd, int operation) = 0;
  // stat(2) of `path` and fstat(2) of `fd` into `out`.
  virtual SysResult Stat(const std::string& path, struct stat& out) = 0;
  virtual SysResult StatOpen(int fd, struct stat& out) = 0;
  // Cuts the open file to `length` bytes (ftruncate).
  virtual SysResult Truncate(int fd, off_t length) = 0;
};

// The operating system itself. One object for the process.
FileSystem& RealFileSystem();

// Moves descriptor `fd` to the lowest free number of 3 or above (closing
// `fd`) when it is 0, 1 or 2; returns the descriptor to use, or -1 with
// errno set when no other number is free.
int AboveStandardDescriptors(int fd);

}  // namespace arpk
