// Checked output over a file descriptor; see descriptor_output.h.
#include "tools/artfile/descriptor_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace arpk {
namespace {

// Small writes (the lines of stat, help) gather here; the large blocks of
// export and dump pass straight through.
constexpr size_t kBufferSize = size_t{64} << 10;

}  // namespace

const DescriptorCalls kSystemDescriptorCalls = {::write, ::fsync, ::close};

// The whole vector is the put area, so small writes cost no system call until it fills. The class
// declares no destructor that flushes: whatever is still buffered reaches the descriptor only
// through a flush or Finish.
DescriptorOutput::DescriptorOutput(int fd, const DescriptorCalls& calls) : fd_(fd), calls_(calls) {
  buffer_.resize(kBufferSize);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

// Only the first cause is kept, since later failures usually just follow from it. A non-empty
// failure_ also makes WriteAll refuse further output.
void DescriptorOutput::Failed(const char* what, int error) {
  if (failure_.empty()) failure_ = std::string(what) + std::strerror(error);
}

bool DescriptorOutput::WriteAll(const char* data, size_t n) {
  if (!failure_.empty()) return false;
  while (n > 0) {
    const ssize_t written = calls_.write(fd_, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      Failed("", errno);
      return false;
    }
    data += written;
    n -= static_cast<size_t>(written);
  }
  return true;
}

// The length is taken before setp, which moves pptr back to the start. The buffer counts as empty
// even when the write fails, so those bytes are not tried again.
bool DescriptorOutput::FlushBuffer() {
  const size_t n = static_cast<size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return WriteAll(buffer_.data(), n);
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (!FlushBuffer()) return traits_type::eof();
  // An eof argument asks for a flush alone; not_eof turns it into a value that does not read as
  // failure.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorOutput::xsputn(const char* data, std::streamsize n) {
  const auto size = static_cast<size_t>(n);
  if (size <= static_cast<size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), data, size);
    pbump(static_cast<int>(size));
    return n;
  }
  // Buffered bytes go out first to keep the output in order. With 65,000 of 65,536 bytes used, 536
  // more are copied, but 537 cause a flush and a direct write.
  if (!FlushBuffer() || !WriteAll(data, size)) return 0;
  return n;
}

int DescriptorOutput::sync() { return FlushBuffer() ? 0 : -1; }

Status DescriptorOutput::Finish() {
  // The result can be ignored because a failure stays in failure_, which is tested below.
  FlushBuffer();
  struct stat st {};
  if (failure_.empty() && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && calls_.fsync(fd_) != 0)
    Failed("cannot flush it to disk: ", errno);
  // The close is made even after a failure, so the descriptor is not leaked.
  if (calls_.close(fd_) != 0 && errno != EINTR) Failed("cannot close it: ", errno);
  if (failure_.empty()) return Status::Ok();
  return Status::Error(failure_);
}

std::string WriteFailureCause(const std::ostream& out) {
  const auto* descriptor = dynamic_cast<const DescriptorOutput*>(out.rdbuf());
  return descriptor ? descriptor->failure() : "";
}

}  // namespace arpk
