// The pack-list export on the in-memory platform with a real article file:
// the lines written, the counters, the end notices, the abort in the middle
// of the walk and a read that fails before the end of the file.
#include "export/pack_list.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "article/article_file.h"
#include "driver/driver.h"
#include "platform/dos/program_end.h"
#include "support/article_loader.h"
#include "support/program_end_of.h"
#include "support/test_program.h"

namespace arpk {
namespace {

class PackListTest : public ::testing::Test {
 protected:
  PackListTest() { StartProgram(p); }

  // Runs the export; the end of the program, if it came, is returned.
  std::optional<ProgramEnd> Export() {
    return testing::ProgramEndOf([&] { ExportPackList(p.pack_list); });
  }
  std::string PackList(const char* name = "D36PACK.TXT") {
    std::ifstream in(tp.dir().Sub(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Text(int column, int row, int length) {
    return tp.screen().Text(column, row, length);
  }

  testing::TestProgram tp;
  Program& p = tp.program();
};

TEST_F(PackListTest, WritesFlaggedArticlesInOrderAndShowsTheCounts) {
  testing::LoadArticles(p, {{1234567, "J", "J"},
                            {7, "J", "J"},
                            {-3, "J", "J"},
                            {1234, "J", "J"},
                            {50, "J", "j"},
                            {60, "J", ""},
                            {70, "", "J"}});
  tp.console().AddKeys("ab\r", 100);  // typed after the walk
  EXPECT_FALSE(Export());
  EXPECT_EQ(PackList(), "     7\r\n  1234\r\n1234567\r\n");
  EXPECT_EQ(Text(1, 20, 27),
            "Total records   -->  "
            "     6");
  EXPECT_EQ(Text(1, 21, 27),
            "PACK=J + MARK=J -->  "
            "     3");
  EXPECT_EQ(Text(10, 10, 16), "*** FINISHED ***");
  // What was typed before Enter is echoed behind the notice.
  EXPECT_EQ(Text(10, 15, 17), "< press a key >ab");
  EXPECT_EQ(tp.screen().At(22, 20).attr, 0x0F);
}

TEST_F(PackListTest, EmptyFileGivesAnEmptyListAndNoFigures) {
  std::ofstream(tp.dir().Sub("d36pack.txt")) << "old\r\n";  // another case: replaced
  tp.console().AddKeys("\r");
  EXPECT_FALSE(Export());
  // The existing file was replaced under its own name, not doubled.
  EXPECT_EQ(PackList("d36pack.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(tp.dir().Sub("D36PACK.TXT")));
  EXPECT_EQ(Text(1, 20, 80), "Total records   -->" + std::string(61, ' '));
}

TEST_F(PackListTest, ConfirmedAbortKeepsTheLinesWrittenSoFar) {
  testing::LoadArticles(p, {{1, "J", "J"}, {2, "J", "J"}, {3, "J", "J"}});
  // Esc arrives while the third record is checked: that record is not written.
  tp.console().AddKeys("\x1by\r", 3);
  auto end = Export();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, kExitAborted);
  EXPECT_EQ(PackList(), "     1\r\n     2\r\n");
}

TEST_F(PackListTest, ReadFailureInTheMiddleIsReportedNotFinished) {
  testing::LoadArticles(p, {{1, "J", "J"}, {2, "J", "J"}, {3, "J", "J"}});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(tp.ArticleFilePath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "UPDATE records SET data = x'00' WHERE key = 3", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  tp.console().AddKeys("x", 100);
  auto end = Export();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, kExitFileFailed);
  EXPECT_EQ(PackList(), "     1\r\n     2\r\n");
  EXPECT_EQ(Text(1, 22, 33), "Error reading D36 file. Status = ");
  EXPECT_EQ(end->error_text.substr(0, 33), "Error reading D36 file. Status = ");
  EXPECT_EQ(Text(10, 10, 16), std::string(16, ' '));
  EXPECT_EQ(tp.console().keys_left(), 1u);  // the key waited for stays unread
}

}  // namespace
}  // namespace arpk
