// Removing a file the store created: only an empty file this store made,
// closed on all of its handles, goes; anything else is refused and stays.
// Run on both backends, and through artfile, whose failed import undoes
// the file it created this way.
#include <filesystem>
#include <sstream>

#include "support/store_fixture.h"
#include "tools/artfile/command_line.h"

namespace arpk::testing {
namespace {

class RemoveCreatedTest : public BackendTest {
 protected:
  int16_t Remove(const std::string& name, RecordRequests* store = nullptr) {
    PositionBlock block{};
    auto key = FileName(name);
    uint16_t length = 0;
    return (store ? *store : store_).Request(kOpRemoveCreatedFile, block, {}, length, key, 0);
  }
};

TEST_P(RemoveCreatedTest, RemovesAnEmptyFileItCreated) {
  if (IsSkipped()) return;
  PositionBlock block{};
  CreateAndOpen(block, "NEW.XTR");
  EXPECT_EQ(Remove("NEW.XTR"), kStatusFileLocked) << "open on a handle";
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  EXPECT_EQ(Remove("new.xtr"), kStatusOk);
  EXPECT_EQ(Open(block, "NEW.XTR"), kStatusFileNotFound);
  if (!shared()) {
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  }
  EXPECT_EQ(Remove("NEW.XTR"), kStatusAccessDenied) << "removed already";
  EXPECT_EQ(Create("NEW.XTR"), kStatusOk) << "the name is free again";
}

TEST_P(RemoveCreatedTest, RefusesAFileThatHoldsRecordsOrWasMadeElsewhere) {
  if (IsSkipped()) return;
  PositionBlock block{};
  CreateAndOpen(block, "FULL.XTR");
  ASSERT_EQ(Insert(block, 1), kStatusOk);
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  EXPECT_EQ(Remove("FULL.XTR"), kStatusAccessDenied);

  std::unique_ptr<RecordRequests> other = MakeStore();
  EXPECT_EQ(Create("EMPTY.XTR"), kStatusOk);
  EXPECT_EQ(Remove("EMPTY.XTR", other.get()), kStatusAccessDenied) << "another store's file";
  EXPECT_EQ(Remove("NEVER.XTR"), kStatusAccessDenied);

  ASSERT_EQ(Open(block, "FULL.XTR"), kStatusOk);
  EXPECT_EQ(Keys(block), std::vector<double>{1});
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  ASSERT_EQ(Open(block, "EMPTY.XTR", 0, other.get()), kStatusOk);
  EXPECT_EQ(Simple(kOpClose, block, 0, other.get()), kStatusOk);
}

TEST_P(RemoveCreatedTest, WaitsForNoTransactionThatWritesIntoTheFile) {
  if (IsSkipped()) return;
  PositionBlock block{};
  ASSERT_EQ(Create("BUSY.XTR"), kStatusOk);
  // Another store inserts into the file in a transaction of its own, and
  // commits only after this store's removal was refused: the record stays.
  std::unique_ptr<RecordRequests> other = MakeStore();
  ASSERT_EQ(Open(block, "BUSY.XTR", 0, other.get()), kStatusOk);
  ASSERT_EQ(Simple(kOpBeginTransaction, block, 0, other.get()), kStatusOk);
  ASSERT_EQ(Write(kOpInsert, block, MakeRecord(7), other.get()), kStatusOk);
  const int16_t refused = Remove("BUSY.XTR");
  ASSERT_EQ(Simple(kOpEndTransaction, block, 0, other.get()), kStatusOk);
  EXPECT_EQ(refused, kStatusFileLocked);
  EXPECT_EQ(Get(kOpGetFirst, block, 0, other.get()).key, 7);
  EXPECT_EQ(Remove("BUSY.XTR"), kStatusAccessDenied) << "holds a record now";
  // The refusal says why, so that no one is told the file was left empty.
  if (!shared()) {
    EXPECT_EQ(store_.FailureReason(), dir_.Sub("BUSY.XTR") +
                                          " holds 1 record another program "
                                          "stored meanwhile");
  }
}

INSTANTIATE_BACKENDS(RemoveCreatedTest);

// artfile's import that fails after creating the file leaves none behind,
// on the local store and on the shared one.
TEST_P(RemoveCreatedTest, AFailedImportLeavesNoFileBehind) {
  if (IsSkipped()) return;
  std::optional<std::string> setting;
  if (shared()) setting = database_.conninfo();
  const char* argv[] = {"artfile", "--file", "NEW.XTR", "import", "-"};
  std::istringstream in("article_number\n1\n2\nx\n");
  std::ostringstream out, err;
  EXPECT_EQ(RunArtfile(5, argv, dir_.path(), in, out, err, setting), 1);
  EXPECT_NE(err.str().find("line 4, column 1"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find("left empty"), std::string::npos) << err.str();
  PositionBlock block{};
  EXPECT_EQ(Open(block, "NEW.XTR"), kStatusFileNotFound);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
}  // namespace arpk::testing
