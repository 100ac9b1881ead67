// Buffered text files; see text_file.h.
#include "platform/host/text_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "platform/dos/program_end.h"
#include "platform/host/input_wait.h"
#include "platform/host/signals.h"

namespace arpk {
namespace {

// How often a Create that waits for another writer tries again.
constexpr long kLockRetryNanoseconds = 20'000'000;

}  // namespace

TextFile::~TextFile() {
  if (fd_ >= 0) {
    // Only reached when the program is already ending for another reason
    // (Close reports these outcomes otherwise): that end is what is
    // reported, so a failure here has no one left to tell.
    (void)Flush();
    (void)files_.Close(fd_);
  }
}

bool TextFile::LockAlone(int fd) {
  for (;;) {
    SysResult locked = files_.LockWhole(fd, LOCK_EX | LOCK_NB);
    if (locked.ok() || (locked.error != EINTR && locked.error != EWOULDBLOCK)) return true;
    if (PendingSignal() != 0) return false;
    if (locked.error == EINTR) continue;
    timespec pause{0, kLockRetryNanoseconds};
    nanosleep(&pause, nullptr);
  }
}

IoStatus TextFile::Create(const std::string& path, const std::string& display_name) {
  name_ = display_name;
  if (path.empty()) return IoStatus::Error(kRtPathNotFound, display_name + ": invalid path");
  // Not emptied on opening: another process may be writing it still. Not
  // waited on either: a FIFO no one reads would block the open for ever.
  SysResult opened;
  do {
    opened = files_.Open(path, O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
    if (opened.error == EINTR) EndIfSignalled();
  } while (opened.error == EINTR);
  if (opened.error == ENXIO) {
    return IoStatus::Error(
        kRtAccessDenied, name_ + ": not a file, and nothing reads it (No such device or address)");
  }
  if (!opened.ok()) return IoStatus::FromErrno(opened.error, IoDirection::kOpen, name_);
  int fd = static_cast<int>(opened.value);
  if (!LockAlone(fd)) {
    (void)files_.Close(fd);  // nothing was written; the signal is what is reported
    EndIfSignalled();
  }
  // A device or a FIFO (/dev/null, /dev/full) has nothing to empty.
  struct stat st;
  SysResult stated = files_.StatOpen(fd, st);
  SysResult cut = stated.ok() && S_ISREG(st.st_mode) ? files_.Truncate(fd, 0) : stated;
  if (!cut.ok()) {
    (void)files_.Close(fd);  // nothing was written; the failed cut is what is reported
    return IoStatus::FromErrno(cut.error, IoDirection::kWrite, name_);
  }
  fd_ = fd;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  return IoStatus::Ok();
}

IoStatus TextFile::WriteLine(std::string_view text) {
  if (fd_ < 0) return IoStatus::Error(kRtFileNotOpen, name_ + ": file not open");
  buffer_.append(text);
  buffer_.append("\r\n");
  if (buffer_.size() < kBufferSize) return IoStatus::Ok();
  IoStatus flushed = Flush();
  if (!flushed.ok()) EndIfSignalled();
  return flushed;
}

IoStatus TextFile::Flush() {
  size_t done = 0;
  IoStatus status = IoStatus::Ok();
  while (done < buffer_.size()) {
    SysResult n = files_.Write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n.ok()) {
      done += static_cast<size_t>(n.value);
      continue;
    }
    // A pipe or device that takes no more for now is waited for, until a
    // signal ends the wait (and the program, in the caller).
    if ((n.error == EINTR || n.error == EAGAIN) && PendingSignal() == 0) {
      if (n.error == EINTR || WaitWritable()) continue;
    }
    status = IoStatus::FromErrno(n.error, IoDirection::kWrite, name_);
    break;
  }
  buffer_.erase(0, done);
  return status;
}

bool TextFile::WaitWritable() {
  SignalGate gate;
  if (PendingSignal() != 0) return false;
  SignalGate::Result ready = gate.Wait(fd_, POLLOUT, -1);
  return !ready.interrupted && ready.error == 0;
}

IoStatus TextFile::Close() {
  if (fd_ < 0) return IoStatus::Error(kRtFileNotOpen, name_ + ": file not open");
  IoStatus flushed = Flush();
  int fd = fd_;
  fd_ = -1;
  SysResult closed = files_.Close(fd);  // EINTR: closed all the same
  if (!flushed.ok()) EndIfSignalled();
  if (!closed.ok() && closed.error != EINTR && flushed.ok())
    return IoStatus::FromErrno(closed.error, IoDirection::kWrite, name_);
  return flushed;
}

}  // namespace arpk
