// Closed standard descriptors at start: each is occupied so that it still
// behaves as closed (input at its end, writes refused), and no file the
// program opens afterwards takes its number. Every case runs in a child
// process, whose descriptors it may close.
#include "platform/host/standard_descriptors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host/file_system.h"
#include "support/store_fixture.h"  // RunInChild

namespace arpk {
namespace {

using testing::RunInChild;

TEST(StandardDescriptorsTest, ClosedOnesStayClosedToReadsAndWritesAndToNewFiles) {
  for (int closed = 1; closed < 8; ++closed) {  // every non-empty set of 0, 1 and 2
    SCOPED_TRACE("closed set " + std::to_string(closed));
    int code = RunInChild([&] {
      for (int fd = 0; fd < 3; ++fd) {
        if (closed & (1 << fd)) close(fd);
      }
      if (!OccupyClosedStandardDescriptors().ok()) return 10;
      for (int fd = 0; fd < 3; ++fd) {
        if (!(closed & (1 << fd))) continue;
        char byte;
        if (read(fd, &byte, 1) != 0 && fd == 0) return 20 + fd;  // input at its end
        if (write(fd, "x", 1) != -1 || errno != EBADF) return 30 + fd;
      }
      SysResult opened = RealFileSystem().Open("/dev/null", O_WRONLY, 0);
      if (!opened.ok() || opened.value < 3) return 40;
      return 0;
    });
    EXPECT_EQ(code, 0);
  }
}

TEST(StandardDescriptorsTest, AFileOpenedWhileOneIsClosedGetsANumberAbove2) {
  int code = RunInChild([] {
    close(1);
    SysResult opened = RealFileSystem().Open("/dev/null", O_WRONLY, 0);
    if (!opened.ok() || opened.value < 3) return 1;
    return fcntl(1, F_GETFD) == -1 && errno == EBADF ? 0 : 2;  // 1 itself stays free
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace arpk
