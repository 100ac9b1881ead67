// The program on the shared store, end to end through the record manager
// call: the multi-user probe and the process identifier, two programs on
// two connections sharing records and locks, the pack list as the local
// store gives it, a connection lost in the middle of a walk, a refused
// request tried again, and an unreachable server.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "article/article_file.h"
#include "driver/driver.h"
#include "export/pack_list.h"
#include "platform/dos/program_end.h"
#include "postgres_store/shared_store.h"
#include "recman/record_manager_call.h"
#include "record_manager/store_status.h"
#include "support/article_loader.h"
#include "support/program_end_of.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "support/test_program.h"

namespace arpk {
namespace {

using testing::TestArticle;

// A program on the shared store `conninfo` names.
using Workstation = testing::TestProgram;

std::optional<ProgramEnd> Export(Program& p) {
  // Keys for the waits at the end; none of them is Esc.
  if (auto* console = dynamic_cast<MemoryConsole*>(&p.console))
    console->AddKeys("\r", 100000);  // after the walk
  return testing::ProgramEndOf([&] { ExportPackList(p.pack_list); });
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<TestArticle> ManyArticles(int n) {
  std::vector<TestArticle> articles;
  for (int i = 1; i <= n; ++i)
    articles.push_back({static_cast<double>(i * 3), i % 2 ? "J" : "N", i % 3 ? "J" : "N"});
  return articles;
}

class SharedProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!db_.available())
      GTEST_SKIP() << "no PostgreSQL server: set ARPK_TEST_PG (scripts/test starts one)";
  }
  testing::TestDatabase db_;
};

TEST_F(SharedProgramTest, RequestsGoThroughTheMultiUserEntryWithTheirOwnIdentifier) {
  Workstation a(db_.conninfo()), b(db_.conninfo());
  StartProgram(a.program());  // creates the article file on the shared store
  StartProgram(b.program());
  // The program itself only reads; these two write as well.
  for (Program* p : {&a.program(), &b.program()}) {
    for (int16_t action : {ActClose, ActOpen}) {
      p->article.ActionCode = action;
      ArticleFileAccess(p->article);
    }
  }
  EXPECT_TRUE(a.program().recman.MultiUserProbed);
  EXPECT_TRUE(a.program().recman.MultiUser);
  EXPECT_NE(a.program().recman.ProcessId, 0);
  EXPECT_NE(b.program().recman.ProcessId, 0);
  EXPECT_NE(a.program().recman.ProcessId, b.program().recman.ProcessId);

  // Each sees what the other writes.
  testing::LoadArticles(a.program(), {{5, "J", "J"}, {7, "N", "J"}});
  testing::LoadArticles(b.program(), {{6, "J", "J"}});
  ASSERT_FALSE(Export(b.program()));
  EXPECT_EQ(ReadFile(b.dir().Sub("D36PACK.TXT")), "     5\r\n     6\r\n");

  // And each other's locks: a locking read of the record the other holds.
  auto lock_equal = [](Program& p, double number) {
    std::array<uint8_t, 8> key;
    std::memcpy(key.data(), &number, 8);
    int16_t length = kArticleRecordLength;
    return RecordManagerCall(p.recman, kOpGetEqual + kLockBias, p.article.PositionBlock,
                             p.article.Record, length, key, 0);
  };
  EXPECT_EQ(lock_equal(a.program(), 6), kStatusOk);
  EXPECT_EQ(lock_equal(b.program(), 6), kStatusRecordLocked);
  EXPECT_EQ(lock_equal(b.program(), 5), kStatusOk);
  EXPECT_EQ(lock_equal(a.program(), 5), kStatusRecordLocked);
}

TEST_F(SharedProgramTest, PackListMatchesTheLocalStoreByteForByte) {
  const std::vector<TestArticle> articles = ManyArticles(700);
  testing::TestProgram local;
  StartProgram(local.program());
  testing::LoadArticles(local.program(), articles);
  ASSERT_FALSE(Export(local.program()));

  Workstation shared(db_.conninfo());
  StartProgram(shared.program());
  testing::LoadArticles(shared.program(), articles);
  ASSERT_FALSE(Export(shared.program()));
  const std::string list = ReadFile(shared.dir().Sub("D36PACK.TXT"));
  EXPECT_FALSE(list.empty());
  EXPECT_EQ(list, ReadFile(local.dir().Sub("D36PACK.TXT")));
}

TEST_F(SharedProgramTest, ALostConnectionEndsTheWalkWithTheReadFailure) {
  Workstation w(db_.conninfo());
  StartProgram(w.program());
  testing::LoadArticles(w.program(), ManyArticles(300));  // more than a walk's first batch
  // The server ends the workstation's connections after the walk's tenth request.
  int requests = 0;
  FarMemory& memory = w.mp().interrupts().memory();
  w.mp().interrupts().Install(
      0x2F,
      [&](Registers& regs) {
        if (regs.ax == 0xAB02 && ++requests == 10) {
          EXPECT_TRUE(db_.DropConnections());
        }
        w.shared()->Multiplex(memory, regs);
      },
      FarPointer{0x0010, 0x0C80});
  auto end = Export(w.program());
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, kExitFileFailed);
  EXPECT_EQ(end->error_text,
            "Error reading D36 file. Status = 2: shared:DATA\\D36_AART.XTR: I/O error");
  // The server's word on why, not only libpq's that the connection closed.
  EXPECT_EQ(w.shared()->FailureReason(),
            "FATAL:  terminating connection due to administrator command");
}

TEST_F(SharedProgramTest, AnUnreachableServerFailsTheOpenWithAStatus) {
  testing::TempDir nowhere;
  Workstation w("host=" + nowhere.path() + " connect_timeout=2");
  w.mp().console().AddKeys("x", 10);
  std::optional<ProgramEnd> end = testing::ProgramEndOf([&] { StartProgram(w.program()); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, kExitFileFailed);
  EXPECT_EQ(end->error_text,
            "Error opening D36 file. Status = 2: shared:DATA\\D36_AART.XTR: I/O error");
  EXPECT_EQ(w.program().recman.ProcessId, 0);
  EXPECT_EQ(w.mp().interrupts().waits(), 0);  // taken at once, never refused
}

TEST_F(SharedProgramTest, ARowLockNotGrantedInTimeIsRefusedAndTriedAgain) {
  Workstation w(db_.conninfo());
  StartProgram(w.program());
  testing::LoadArticles(w.program(), {{1, "J", "J"}});
  std::array<uint8_t, 8> key{};
  double one = 1;
  std::memcpy(key.data(), &one, 8);
  int16_t length = kArticleRecordLength;
  ASSERT_EQ(RecordManagerCall(w.program().recman, kOpGetEqual, w.program().article.PositionBlock,
                              w.program().article.Record, length, key, 0),
            kStatusOk);
  // Another connection's open transaction holds the row; the update waits
  // for it briefly, is refused, and the call's wait between tries lets the
  // other transaction end.
  PGconn* other = PQconnectdb(db_.conninfo().c_str());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK);
  PQclear(PQexec(other, "BEGIN; UPDATE arpk_records SET data = data"));
  int waits = 0;
  w.mp().interrupts().Install(
      0x7F,
      [&](Registers&) {
        if (++waits == 1) PQclear(PQexec(other, "COMMIT"));
      },
      FarPointer{});
  length = kArticleRecordLength;
  EXPECT_EQ(RecordManagerCall(w.program().recman, kOpUpdate, w.program().article.PositionBlock,
                              w.program().article.Record, length, key, 0),
            kStatusOk);
  EXPECT_EQ(waits, 1);
  PQfinish(other);
}

}  // namespace
}  // namespace arpk
