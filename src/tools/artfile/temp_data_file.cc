// Unnamed files of temporary data; see temp_data_file.h.
#include "tools/artfile/temp_data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace arpk {
namespace {

constexpr size_t kWriteBuffer = size_t{1} << 20;

// Making a file in a folder takes both write and search permission on it, hence W_OK and X_OK
// together. An unset or empty variable is passed over.
bool UsableFolder(const char* path) {
  struct stat info;
  return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
         access(path, W_OK | X_OK) == 0;
}

}  // namespace

std::string TempDataFolder() {
  const char* const candidates[] = {std::getenv("SQLITE_TMPDIR"), std::getenv("TMPDIR"), "/var/tmp",
                                    "/usr/tmp", "/tmp"};
  for (const char* candidate : candidates) {
    if (UsableFolder(candidate)) return candidate;
  }
  return ".";
}

// Bytes still in the buffer are dropped, not written: the data ends with the file.
TempDataFile::~TempDataFile() {
  if (fd_ >= 0) close(fd_);
}

Status TempDataFile::Failure(const char* what, int error) const {
  return Status::Error(std::string(what) + " temporary data in " + folder_ + ": " +
                       std::strerror(error));
}

Status TempDataFile::Open(const std::string& folder) {
  folder_ = folder;
  // With O_TMPFILE, O_EXCL means that the file can't be given a name later by linking it.
  fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files on this file system: a unique name, gone at once.
    std::string name = folder + "/artfile-XXXXXX";
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0 && unlink(name.c_str()) != 0) {
      // close may overwrite errno, so unlink's reason is kept for the message below.
      const int error = errno;
      close(fd_);
      fd_ = -1;
      errno = error;
    }
  }
  if (fd_ < 0) return Failure("cannot make a file for", errno);
  buffer_.reserve(kWriteBuffer);
  return Status::Ok();
}

Status TempDataFile::Append(std::string_view bytes) {
  // Flushing comes first, so the buffer stays within its reserve: with 1,048,000 bytes waiting,
  // 600 more would pass 1,048,576, so the old ones go out and the 600 wait. A single piece above
  // the limit is still buffered whole.
  if (buffer_.size() + bytes.size() > kWriteBuffer) {
    if (Status flushed = Flush(); !flushed.ok()) return flushed;
  }
  buffer_.append(bytes);
  return Status::Ok();
}

Status TempDataFile::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                       static_cast<off_t>(written_ + done));
    if (n < 0 && errno == EINTR) continue;
    // A pwrite that returns 0 sets no errno, so a full disk is reported.
    if (n <= 0) return Failure("cannot write", n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  // Reached only when everything is written; after a failure the buffer and written_ are
  // unchanged, so another Flush rewrites the same bytes at the same offsets.
  written_ += done;
  buffer_.clear();
  return Status::Ok();
}

void TempDataFile::Release(uint64_t begin, uint64_t end) {
  if (end <= begin) return;
  if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(begin),
                static_cast<off_t>(end - begin)) != 0) {
    // Only space is at stake: where no hole can be made, the file keeps it
    // until it is closed.
  }
}

StatusOr<size_t> TempDataFile::ReadAt(uint64_t offset, char* out, size_t capacity) {
  size_t read = 0;
  while (read < capacity) {
    ssize_t n = pread(fd_, out + read, capacity - read, static_cast<off_t>(offset + read));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("cannot read back", errno);
    // End of file: the short count is returned as success.
    if (n == 0) break;
    read += static_cast<size_t>(n);
  }
  return read;
}

}  // namespace arpk
