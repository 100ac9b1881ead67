// The descriptors record locks are taken on: one per handle, never closed
// while another handle of the store has the file open (a close would drop
// the locks SQLite holds on the file for that handle), reused, and all
// closed with the last handle.
#include <dirent.h>
#include <fcntl.h>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

class LockDescriptorsTest : public StoreTest {};

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

// Whether some process holds a lock on SQLite's shared-lock bytes of the
// file, asked from another process (a process never sees its own locks).
bool SqliteSharedLockHeld(const std::string& path) {
  return RunInChild([&] {
           int fd = open(path.c_str(), O_RDWR);
           struct flock lock = {};
           lock.l_type = F_WRLCK;
           lock.l_whence = SEEK_SET;
           lock.l_start = 0x40000002;
           lock.l_len = 510;
           if (fd < 0 || fcntl(fd, F_GETLK, &lock) != 0) return 2;
           return lock.l_type == F_UNLCK ? 0 : 1;
         }) == 1;
}

TEST_F(LockDescriptorsTest, ClosingOneHandleKeepsSqlitesLocksOfAnother) {
  PositionBlock a{}, b{};
  CreateAndOpen(a);
  ASSERT_EQ(Insert(a, 1), kStatusOk);
  ASSERT_EQ(Open(b, "FILE.XTR"), kStatusOk);
  ASSERT_EQ(Get(kOpGetFirst, b).status, kStatusOk);
  ASSERT_TRUE(SqliteSharedLockHeld(dir_.Sub("FILE.XTR")));
  ASSERT_EQ(Simple(kOpClose, a), kStatusOk);
  EXPECT_TRUE(SqliteSharedLockHeld(dir_.Sub("FILE.XTR")));
  ASSERT_EQ(Simple(kOpClose, b), kStatusOk);
  EXPECT_FALSE(SqliteSharedLockHeld(dir_.Sub("FILE.XTR")));
}

TEST_F(LockDescriptorsTest, NoDescriptorOutlivesTheLastHandle) {
  ASSERT_EQ(Create("FILE.XTR"), kStatusOk);
  int before = OpenDescriptors();
  std::array<PositionBlock, 4> blocks{};
  for (int round = 0; round < 20; ++round) {
    for (PositionBlock& b : blocks) ASSERT_EQ(Open(b, "FILE.XTR"), kStatusOk);
    // Close in an order that parks descriptors, then reuse them.
    ASSERT_EQ(Simple(kOpClose, blocks[1]), kStatusOk);
    ASSERT_EQ(Simple(kOpClose, blocks[2]), kStatusOk);
    ASSERT_EQ(Open(blocks[2], "FILE.XTR", -2), kStatusOk);
    ASSERT_EQ(Get(kOpGetFirst + kLockBias, blocks[2]).status, kStatusEndOfFile);
    for (PositionBlock& b : blocks) (void)Simple(kOpClose, b);  // tidying up
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(LockDescriptorsTest, AReusedDescriptorCarriesNoLock) {
  PositionBlock a{}, b{}, c{};
  CreateAndOpen(a);
  ASSERT_EQ(Insert(a, 1), kStatusOk);
  ASSERT_EQ(Open(b, "FILE.XTR"), kStatusOk);
  ASSERT_EQ(Get(kOpGetFirst + kLockBias, b).status, kStatusOk);
  ASSERT_EQ(Simple(kOpClose, b), kStatusOk);  // parked: a still has the file open
  ASSERT_EQ(Open(c, "FILE.XTR"), kStatusOk);  // takes the parked descriptor
  ASSERT_EQ(Get(kOpGetFirst + kLockBias, c).status, kStatusOk);
  EXPECT_EQ(Get(kOpGetFirst + kLockBias, a).status, kStatusRecordLocked);
  ASSERT_EQ(Simple(kOpUnlock, c), kStatusOk);
  EXPECT_EQ(Get(kOpGetFirst + kLockBias, a).status, kStatusOk);
}

}  // namespace
}  // namespace arpk::testing
