// Standard output as artfile writes it: a stream buffer straight over a
// file descriptor that checks every write and keeps the cause of the first
// failure, so that a command whose output is lost says why ("No space left
// on device"). When the output is a file, Finish flushes it to disk and
// closes it, and a failure there is a failed write too: a full disk or a
// lost network file system may report only then.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

#include "status/status.h"

namespace arpk {

// The system calls the buffer makes, so that a test can fail one of them.
struct DescriptorCalls {
  ssize_t (*write)(int fd, const void* data, size_t n);
  int (*fsync)(int fd);
  int (*close)(int fd);
};
extern const DescriptorCalls kSystemDescriptorCalls;

class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd, const DescriptorCalls& calls = kSystemDescriptorCalls);
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // Writes what is buffered; then, for a regular file, flushes it to disk;
  // then closes the descriptor. Answers the first failure of any write,
  // the flush or the close, with its cause.
  Status Finish();

  // The cause of the first failed write ("" while none failed).
  const std::string& failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize n) override;
  int sync() override;

 private:
  // Writes all `n` bytes, going on after a short write or an interrupt;
  // false after a failure, which is kept.
  bool WriteAll(const char* data, size_t n);
  bool FlushBuffer();
  void Failed(const char* what, int error);

  const int fd_;
  const DescriptorCalls& calls_;
  std::vector<char> buffer_;
  std::string failure_;
};

// Why the stream `out` could not be written, when it knows: the failure of
// a DescriptorOutput under it; "" for any other stream.
std::string WriteFailureCause(const std::ostream& out);

}  // namespace arpk
