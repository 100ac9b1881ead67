// What may be left beside a record file: a reader leaves nothing it made,
// but an older one, or a reader of another user, left an empty log and an
// index. Once the file itself is gone, an empty log and an index are no
// obstacle to making the file anew; a log that holds anything is, as it
// would be replayed into the new file.
#include <fstream>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

class LeftoverLogTest : public StoreTest {};

TEST_F(LeftoverLogTest, AReadersEmptyLogDoesNotStopTheFileBeingMadeAnew) {
  PositionBlock block{};
  CreateAndOpen(block);
  ASSERT_EQ(Insert(block, 7), kStatusOk);
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  ASSERT_EQ(Open(block, "FILE.XTR", -2), kStatusOk);
  ASSERT_EQ(Get(kOpGetFirst, block).status, kStatusOk);
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  // The reader made a log and an index of its own and took them away again.
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("FILE.XTR-wal")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("FILE.XTR-shm")));

  std::filesystem::remove(dir_.Sub("FILE.XTR"));
  ASSERT_EQ(Create("FILE.XTR"), kStatusOk);
  ASSERT_EQ(Open(block, "FILE.XTR"), kStatusOk);
  EXPECT_EQ(Keys(block), std::vector<double>{});
  EXPECT_EQ(Simple(kOpClose, block), kStatusOk);

  // Only the index, or only an empty log: the same.
  for (const char* leftover : {"-shm", "-wal"}) {
    SCOPED_TRACE(leftover);
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(dir_.Sub(std::string("FILE.XTR") + suffix));
    std::ofstream(dir_.Sub(std::string("FILE.XTR") + leftover));
    EXPECT_EQ(Create("FILE.XTR"), kStatusOk);
  }
}

TEST_F(LeftoverLogTest, ALogThatHoldsAnythingStopsIt) {
  std::ofstream(dir_.Sub("FILE.XTR-wal")) << "frames of a file that is gone";
  std::ofstream(dir_.Sub("FILE.XTR-shm"));
  EXPECT_EQ(Create("FILE.XTR"), kStatusFileExists);
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("FILE.XTR")));
  EXPECT_EQ(std::filesystem::file_size(dir_.Sub("FILE.XTR-wal")), 29u);
  EXPECT_TRUE(std::filesystem::exists(dir_.Sub("FILE.XTR-shm")));
}

}  // namespace
}  // namespace arpk::testing
