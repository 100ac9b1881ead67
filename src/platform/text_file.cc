// Buffered text files; see text_file.h.
#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace arpk {

TextFile::~TextFile() {
  if (fd_ >= 0) {
    Flush();
    ::close(fd_);
  }
}

IoStatus TextFile::Create(const std::string& path, const std::string& display_name) {
  name_ = display_name;
  if (path.empty()) return IoStatus::Error(3, display_name + ": invalid path");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return IoStatus::FromErrno(errno, IoDirection::kOpen, name_);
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
  if (::close(fd) != 0 && flushed.ok()) return IoStatus::FromErrno(errno, IoDirection::kWrite, name_);
  return flushed;
}

}  // namespace arpk
