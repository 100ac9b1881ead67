// artfile's standard output over a descriptor: what is written arrives
// whole, and a failed write, flush to disk or close is answered with its
// cause rather than passing for success.
#include "tools/artfile/descriptor_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "support/temp_dir.h"
#include "tools/artfile_run.h"

namespace arpk {
namespace {

// Calls that fail as a full disk or a lost file system would at the end.
ssize_t ShortWrite(int fd, const void* data, size_t n) {
  return ::write(fd, data, n > 3 ? 3 : n);  // a pipe or a signal may cut a write short
}
int FailedFsync(int) {
  errno = EIO;
  return -1;
}
int FailedClose(int fd) {
  ::close(fd);
  errno = ENOSPC;
  return -1;
}

int OpenFile(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT, 0644); }

TEST(DescriptorOutputTest, WritesEverythingAndClosesTheFile) {
  testing::TempDir dir;
  const DescriptorCalls short_writes = {ShortWrite, ::fsync, ::close};
  const int fd = OpenFile(dir.Sub("out"));
  ASSERT_GE(fd, 0);
  DescriptorOutput buffer(fd, short_writes);
  std::ostream out(&buffer);
  const std::string block(100000, 'x');
  out << "head\n" << block << 42 << '\n';
  ASSERT_TRUE(out.flush());
  EXPECT_TRUE(buffer.Finish().ok());
  EXPECT_EQ(testing::ReadFileBytes(dir.Sub("out")), "head\n" + block + "42\n");
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is left open";
}

TEST(DescriptorOutputTest, AnswersEveryFailureWithItsCause) {
  testing::TempDir dir;
  {
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    DescriptorOutput buffer(fd);
    std::ostream out(&buffer);
    out << std::string(200000, 'x');
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(WriteFailureCause(out), "No space left on device");
    EXPECT_EQ(buffer.Finish().message(), "No space left on device");
  }
  const struct {
    const char* name;
    DescriptorCalls calls;
    const char* message;
  } cases[] = {
      {"flush to disk", {::write, FailedFsync, ::close}, "cannot flush it to disk: Input/output error"},
      {"close", {::write, ::fsync, FailedClose}, "cannot close it: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = OpenFile(dir.Sub(c.name));
    ASSERT_GE(fd, 0);
    DescriptorOutput buffer(fd, c.calls);
    std::ostream out(&buffer);
    out << "all written\n";
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(buffer.Finish().message(), c.message);
  }
  // Another stream knows no cause.
  std::ostream none(nullptr);
  EXPECT_EQ(WriteFailureCause(none), "");
}

}  // namespace
}  // namespace arpk
