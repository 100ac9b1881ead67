// Buffered text files; see text_file.h.
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace arpk {
namespace {

// How often a Create that waits for another writer tries again.
constexpr long kLockRetryNanoseconds = 20'000'000;

// Waits until this process alone holds `fd` locked. A file system without
// locks is written without. False when a signal ends the wait.
bool LockAlone(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (PendingSignal() != 0) return false;
    timespec pause{0, kLockRetryNanoseconds};
    nanosleep(&pause, nullptr);
  }
  return true;
}

}  // namespace

TextFile::~TextFile() {
  if (fd_ >= 0) {
    Flush();
    ::close(fd_);
  }
}

IoStatus TextFile::Create(const std::string& path, const std::string& display_name) {
  name_ = display_name;
  if (path.empty()) return IoStatus::Error(3, display_name + ": invalid path");
  // Not emptied on opening: another process may be writing it still.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return IoStatus::FromErrno(errno, IoDirection::kOpen, name_);
  if (!LockAlone(fd)) {
    ::close(fd);
    EndIfSignalled();
  }
  // A device (/dev/null, /dev/full) has nothing to empty.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    int e = errno;
    ::close(fd);
    return IoStatus::FromErrno(e, IoDirection::kWrite, name_);
  }
  fd_ = fd;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  return IoStatus::Ok();
}

IoStatus TextFile::WriteLine(std::string_view text) {
  if (fd_ < 0) return IoStatus::Error(103, name_ + ": file not open");
  buffer_.append(text);
  buffer_.append("\r\n");
  if (buffer_.size() >= kBufferSize) return Flush();
  return IoStatus::Ok();
}

IoStatus TextFile::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      buffer_.erase(0, done);
      return IoStatus::FromErrno(e, IoDirection::kWrite, name_);
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
  return IoStatus::Ok();
}

IoStatus TextFile::Close() {
  if (fd_ < 0) return IoStatus::Error(103, name_ + ": file not open");
  IoStatus flushed = Flush();
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && flushed.ok())
    return IoStatus::FromErrno(errno, IoDirection::kWrite, name_);
  return flushed;
}

}  // namespace arpk
