// The record store when a call on a lock descriptor fails: the open, the
// stat of what was opened, a lock. Each failure is a status of its own,
// never a lock that seems held, and no descriptor is left open.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>

#include "support/faulty_file_system.h"
#include "support/memory_platform.h"
#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

using Call = FaultyFileSystem::Call;

size_t OpenDescriptors() {
  auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

class LockDescriptorFaultTest : public StoreTest {
 protected:
  LockDescriptorFaultTest() { EXPECT_EQ(Create("FILE.XTR"), kStatusOk); }

  // Opens and closes again; the status of the open.
  int16_t OpenAndClose(int8_t mode) {
    PositionBlock block{};
    int16_t status = Open(block, "FILE.XTR", mode, &faulty_store_);
    // The open is what is asked; the close only tidies up.
    if (status == kStatusOk) (void)Simple(kOpClose, block, 0, &faulty_store_);
    return status;
  }

  FaultyFileSystem files_{RealFileSystem()};
  RecordStore faulty_store_{dir_.path(), files_};
};

TEST_F(LockDescriptorFaultTest, AFailedOpenOrStatIsTheOpensStatusAndLeavesNothingOpen) {
  struct Case {
    const char* what;
    Call call;
    int error;
    int8_t mode;
    int16_t status;
  };
  const Case cases[] = {
      {"no write permission, for writing", Call::kOpen, EACCES, 0, kStatusAccessDenied},
      {"no write permission, read-only: opened for reading", Call::kOpen, EACCES, -2, kStatusOk},
      {"too many open files", Call::kOpen, EMFILE, 0, kStatusIoError},
      {"the first stat", Call::kStat, ENOENT, 0, kStatusFileNotFound},
      {"the stat of what was opened", Call::kStat, EIO, 0, kStatusIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int nth = c.call == Call::kStat && c.error == EIO ? 2 : 1;
    size_t before = OpenDescriptors();
    files_.Fail(c.call, nth, c.error);
    EXPECT_EQ(OpenAndClose(c.mode), c.status);
    EXPECT_EQ(OpenDescriptors(), before);
    files_.Heal();
    EXPECT_EQ(OpenAndClose(0), kStatusOk) << "the next open";
  }
}

TEST_F(LockDescriptorFaultTest, ALockThatFailsIsNoLock) {
  PositionBlock writer{};
  ASSERT_EQ(Open(writer, "FILE.XTR"), kStatusOk);
  ASSERT_EQ(Insert(writer, 1), kStatusOk);
  PositionBlock block{};
  ASSERT_EQ(Open(block, "FILE.XTR", 0, &faulty_store_), kStatusOk);
  struct Case {
    const char* what;
    int error;
    int16_t status;
  };
  for (const Case& c : {Case{"another holds it", EAGAIN, kStatusRecordLocked},
                        Case{"no locks left in the kernel", ENOLCK, kStatusIoError}}) {
    SCOPED_TRACE(c.what);
    files_.Fail(Call::kLock, 1, c.error);
    EXPECT_EQ(Get(kOpGetFirst + kLockBias, block, 0, &faulty_store_).status, c.status);
    // Nothing is held: another handle locks the record at once.
    EXPECT_EQ(Get(kOpGetFirst + kLockBias, writer).status, kStatusOk);
    ASSERT_EQ(Simple(kOpUnlock, writer), kStatusOk);
  }
  EXPECT_EQ(Get(kOpGetFirst + kLockBias, block, 0, &faulty_store_).status, kStatusOk);
  EXPECT_EQ(Get(kOpGetFirst + kLockBias, writer).status, kStatusRecordLocked);
  // Closing only tidies up; the locks were checked above.
  (void)Simple(kOpClose, block, 0, &faulty_store_);
  (void)Simple(kOpClose, writer);
}

}  // namespace
}  // namespace arpk::testing
