// A file of temporary data that no other process can see and that no path
// of the program leaves behind: made without a name where the file system
// allows it (O_TMPFILE), otherwise under a unique name that is removed at
// once, so the kernel frees it when it is closed or the process ends, even
// by SIGKILL. It lies in the folder SQLite would use for its own temporary
// files. Data is appended through a buffer and read back from any offset;
// every failure is answered as a Status whose message names the folder and
// why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "status/status.h"

namespace arpk {

// The folder for temporary data, chosen as SQLite chooses it: the first of
// $SQLITE_TMPDIR, $TMPDIR, /var/tmp, /usr/tmp and /tmp that is a folder
// this process may write, else ".".
std::string TempDataFolder();

class TempDataFile {
 public:
  TempDataFile() = default;
  ~TempDataFile();
  TempDataFile(const TempDataFile&) = delete;
  TempDataFile& operator=(const TempDataFile&) = delete;

  // Makes the file in `folder`; why not when it cannot.
  Status Open(const std::string& folder);
  bool is_open() const { return fd_ >= 0; }

  // Appends `bytes` (buffered); fails when a write fails.
  Status Append(std::string_view bytes);
  // Writes what waits in the buffer; needed before reading what was
  // appended last.
  Status Flush();
  // Bytes appended so far, flushed or not.
  uint64_t size() const { return written_ + buffer_.size(); }

  // Gives the disk space of [begin, end) back to the file system where it
  // can take it (the bytes then read as zeros); the size stays.
  void Release(uint64_t begin, uint64_t end);

  // Reads up to `capacity` bytes at `offset` (short only at the end of the
  // file); the number read, or why none could be.
  StatusOr<size_t> ReadAt(uint64_t offset, char* out, size_t capacity);

 private:
  Status Failure(const char* what, int error) const;

  int fd_ = -1;
  std::string folder_;
  std::string buffer_;
  uint64_t written_ = 0;
};

}  // namespace arpk
