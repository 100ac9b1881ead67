// Programs creating one record file at the same moment: the file appears
// whole or not at all, exactly one create makes it, every other answers 59
// and finds the winner's file complete to open, and a losing create takes
// nothing away from the winner: not its file, not its log or index, and it
// leaves no temporary file behind.
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

class CreateRaceTest : public StoreTest {
 protected:
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ino_t Inode(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(stat((dir_.Sub(name)).c_str(), &st), 0) << name;
    return st.st_ino;
  }
};

TEST_F(CreateRaceTest, ALosingCreateAnswers59AndTakesNothingFromTheWinner) {
  // The winner has its file open, with records in its log.
  PositionBlock winner{};
  CreateAndOpen(winner);
  ASSERT_EQ(Insert(winner, 1), kStatusOk);
  ASSERT_EQ(Insert(winner, 2), kStatusOk);
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names, (std::vector<std::string>{"FILE.XTR", "FILE.XTR-shm", "FILE.XTR-wal"}));
  const ino_t file = Inode("FILE.XTR"), log = Inode("FILE.XTR-wal"), index = Inode("FILE.XTR-shm");
  const auto log_size = std::filesystem::file_size(dir_.Sub("FILE.XTR-wal"));
  ASSERT_GT(log_size, 0u);

  std::unique_ptr<RecordRequests> other = MakeStore();  // another program
  PositionBlock block{};
  auto definition = ArticleDefinition();
  auto key = FileName("FILE.XTR");
  uint16_t length = 400;
  EXPECT_EQ(other->Request(kOpCreate, block, definition, length, key, 0), kStatusFileExists);

  EXPECT_EQ(Names(), names);
  EXPECT_EQ(Inode("FILE.XTR"), file);
  EXPECT_EQ(Inode("FILE.XTR-wal"), log);
  EXPECT_EQ(Inode("FILE.XTR-shm"), index);
  EXPECT_EQ(std::filesystem::file_size(dir_.Sub("FILE.XTR-wal")), log_size);
  // Both programs go on working on the one file through the one index.
  ASSERT_EQ(Open(block, "FILE.XTR", 0, other.get()), kStatusOk);
  ASSERT_EQ(Insert(winner, 3), kStatusOk);
  std::vector<double> seen;
  for (Read r = Get(kOpGetFirst, block, 0, other.get()); r.status == kStatusOk;
       r = Get(kOpGetNext, block, 0, other.get()))
    seen.push_back(r.key);
  EXPECT_EQ(seen, (std::vector<double>{1, 2, 3}));
  // The loser made nothing it could remove again.
  EXPECT_EQ(Simple(kOpClose, block, 0, other.get()), kStatusOk);
  length = 0;
  EXPECT_EQ(other->Request(kOpRemoveCreatedFile, block, {}, length, key, 0), kStatusAccessDenied);
  EXPECT_EQ(Keys(winner), (std::vector<double>{1, 2, 3}));
}

TEST_F(CreateRaceTest, OfCreatesAtOnceOneWinsAndEveryProgramOpensTheWholeFile) {
  // Each round, programs that find the file missing create it at the same
  // moment and then open it, as arpk01 and artfile import do, and insert a
  // record of their own.
  constexpr int kRounds = 20;
  for (int programs : {2, 4}) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("programs " + std::to_string(programs) + ", round " + std::to_string(round));
      for (const std::string& name : Names()) std::filesystem::remove(dir_.Sub(name));
      std::vector<std::unique_ptr<ChildProcess>> children;
      for (int i = 0; i < programs; ++i) {
        children.push_back(std::make_unique<ChildProcess>([&, i](ChildProcess& self) {
          alarm(20);  // a child that hangs ends, and the test with it
          RecordStore store(dir_.path());
          PositionBlock block{};
          auto name = FileName("FILE.XTR");
          auto definition = ArticleDefinition();
          uint16_t length = 0;
          if (self.Receive() != 1) return 1;
          int16_t open = store.Request(kOpOpen, block, {}, length, name, 0);
          int16_t create = -1;
          if (open == kStatusFileNotFound) {
            length = 400;
            create = store.Request(kOpCreate, block, definition, length, name, 0);
            length = 0;
            open = store.Request(kOpOpen, block, {}, length, name, 0);
          }
          Record record = MakeRecord(i + 1);
          std::array<uint8_t, 8> key{};
          length = kRecordLength;
          int16_t insert =
              open == kStatusOk
                  ? static_cast<int16_t>(store.Request(kOpInsert, block, record, length, key, 0))
                  : static_cast<int16_t>(kStatusFileNotOpen);
          self.Send(create);
          self.Send(open);
          self.Send(insert);
          return 0;
        }));
      }
      for (auto& child : children) child->Send(1);
      int made = 0;
      for (int i = 0; i < programs; ++i) {
        int create = children[i]->Receive(), open = children[i]->Receive(),
            insert = children[i]->Receive();
        EXPECT_TRUE(create == -1 || create == kStatusOk || create == kStatusFileExists)
            << "program " << i << ": create " << create;
        made += create == kStatusOk;
        EXPECT_EQ(open, kStatusOk) << "program " << i;
        EXPECT_EQ(insert, kStatusOk) << "program " << i;
        EXPECT_EQ(children[i]->Wait(), 0) << "program " << i;
      }
      EXPECT_EQ(made, 1);
      std::vector<double> expected;
      for (int i = 0; i < programs; ++i) expected.push_back(i + 1);
      PositionBlock block{};
      ASSERT_EQ(Open(block, "FILE.XTR"), kStatusOk);
      EXPECT_EQ(Keys(block), expected);
      ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
      for (const std::string& name : Names())
        EXPECT_TRUE(name.starts_with("FILE.XTR")) << "left behind: " << name;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace arpk::testing
