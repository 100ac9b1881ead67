// A new file filled under its temporary name and placed whole (Create
// Unplaced, Place Created File): no one sees the real name before the
// placement, closing unplaced leaves nothing, a file another program made
// meanwhile wins and stays as it was while the handle stays on the
// unplaced one; and a create takes away what dead
// processes left of their temporary files, but nothing that may be alive.
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

namespace fs = std::filesystem;

class CreateUnplacedTest : public StoreTest {
 protected:
  int16_t CreateUnplaced(PositionBlock& block, const std::string& name) {
    auto key = FileName(name);
    auto definition = ArticleDefinition();
    uint16_t length = definition.size();
    return store_.Request(kOpCreateUnplaced, block, definition, length, key, 0);
  }
  // The names in the folder.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.insert(e.path().filename());
    return names;
  }
};

TEST_F(CreateUnplacedTest, TheFileGetsItsNameOnlyWhenPlacedWithAllItHolds) {
  PositionBlock block{};
  ASSERT_EQ(CreateUnplaced(block, "NEW.XTR"), kStatusOk);
  ASSERT_EQ(Simple(kOpBeginTransaction, block), kStatusOk);
  for (double key : {3.0, 1.0, 2.0}) ASSERT_EQ(Insert(block, key), kStatusOk);
  EXPECT_EQ(Simple(kOpPlaceCreatedFile, block), kStatusInvalidOperation) << "in a transaction";
  ASSERT_EQ(Simple(kOpEndTransaction, block), kStatusOk);
  PositionBlock other{};
  EXPECT_EQ(Open(other, "NEW.XTR"), kStatusFileNotFound) << "not seen before the placement";
  for (const std::string& name : Entries()) EXPECT_TRUE(name.starts_with(".NEW.XTR.new-")) << name;

  ASSERT_EQ(Simple(kOpPlaceCreatedFile, block), kStatusOk);
  EXPECT_EQ(Simple(kOpClose, block), kStatusFileNotOpen) << "the placement closed the handle";
  EXPECT_EQ(Entries(), std::set<std::string>{"NEW.XTR"});
  ASSERT_EQ(Open(other, "NEW.XTR"), kStatusOk);
  EXPECT_EQ(Keys(other), (std::vector<double>{1, 2, 3}));
}

TEST_F(CreateUnplacedTest, ClosedUnplacedItLeavesNothingBeatenToTheNameItStaysOpen) {
  PositionBlock block{};
  ASSERT_EQ(CreateUnplaced(block, "NEW.XTR"), kStatusOk);
  ASSERT_EQ(Insert(block, 1), kStatusOk);
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  EXPECT_TRUE(Entries().empty());

  ASSERT_EQ(CreateUnplaced(block, "NEW.XTR"), kStatusOk);
  ASSERT_EQ(Insert(block, 1), kStatusOk);
  std::unique_ptr<RecordRequests> other = MakeStore();
  PositionBlock theirs{};
  ASSERT_EQ(Create("NEW.XTR", ArticleDefinition(), other.get()), kStatusOk);
  ASSERT_EQ(Open(theirs, "NEW.XTR", 0, other.get()), kStatusOk);
  ASSERT_EQ(Write(kOpInsert, theirs, MakeRecord(9), other.get()), kStatusOk);
  ASSERT_EQ(Simple(kOpClose, theirs, 0, other.get()), kStatusOk);

  EXPECT_EQ(Simple(kOpPlaceCreatedFile, block), kStatusFileExists);
  EXPECT_NE(store_.FailureReason().find("made by another program"), std::string::npos);
  EXPECT_EQ(Keys(block), std::vector<double>{1}) << "open again on its own records";
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);
  EXPECT_EQ(Entries(), std::set<std::string>{"NEW.XTR"});
  ASSERT_EQ(Open(block, "NEW.XTR"), kStatusOk);
  EXPECT_EQ(Keys(block), std::vector<double>{9}) << "the other program's file as it was";
  ASSERT_EQ(Simple(kOpClose, block), kStatusOk);

  EXPECT_EQ(CreateUnplaced(block, "NEW.XTR"), kStatusFileExists) << "the name is taken";
  EXPECT_EQ(Simple(kOpPlaceCreatedFile, block), kStatusFileNotOpen);
}

// A process number no process has: that of a child that has ended.
pid_t DeadProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(CreateUnplacedTest, ACreateRemovesOnlyTheLeftoversOfDeadProcesses) {
  const std::string dead = std::to_string(DeadProcess());
  const std::string alive = std::to_string(getppid());
  struct Case {
    std::string name;
    bool old;  // last changed two minutes ago
    bool stays;
  };
  const Case cases[] = {
      {".NEW.XTR.new-" + dead + "-0", true, false},
      {".NEW.XTR.new-" + dead + "-0-wal", true, false},
      {".NEW.XTR.new-" + dead + "-0-shm", true, false},
      {".NEW.XTR.new-" + dead + "-7", false, true},     // changed just now
      {".NEW.XTR.new-" + alive + "-0", true, true},     // its process is alive
      {".OTHER.XTR.new-" + dead + "-0", true, true},    // of another file
      {".NEW.XTR.new-" + dead + "-0-old", true, true},  // not of the pattern
      {".NEW.XTR.new-" + dead, true, true},
      {"NEW.XTR.new-" + dead + "-0", true, true},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_.Sub(c.name)) << "x";
    if (c.old) {
      struct timespec times[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, dir_.Sub(c.name).c_str(), times, 0), 0);
    }
  }
  ASSERT_EQ(Create("NEW.XTR"), kStatusOk);
  std::set<std::string> left = Entries();
  for (const Case& c : cases) EXPECT_EQ(left.count(c.name), c.stays ? 1u : 0u) << c.name;
  EXPECT_EQ(left.count("NEW.XTR"), 1u);
}

}  // namespace
}  // namespace arpk::testing
