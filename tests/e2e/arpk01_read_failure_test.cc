// A walk that fails in the middle: an article file with a record the store
// cannot read (its stored bytes cut to one) stops arpk01 with the status on
// row 22, after a key with exit code 2 and the message on standard error,
// and the pack list keeps the lines of the records read before it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "e2e/article_fixtures.h"
#include "e2e/screen_rows.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

// Runs one SQL statement on the record file at `path`; "" or the error.
std::string Execute(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string error;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = std::string("cannot open ") + path + ": " + sqlite3_errmsg(db);
  } else if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = std::string("cannot run ") + sql + ": " + sqlite3_errmsg(db);
  } else if (sqlite3_changes(db) != 1) {
    error = std::string("no record changed by ") + sql;
  }
  sqlite3_close(db);
  return error;
}

TEST(Arpk01ReadFailureTest, AWalkThatFailsInTheMiddleStopsWithTheStatus) {
  TempDir dir;
  ASSERT_EQ(MakeArticleFile(dir.path(), ArticleCsv({{{"10", "J", "J"},
                                                     {"20", "J", "J"},
                                                     {"30", "J", "J"},
                                                     {"40", "J", "J"},
                                                     {"50", "J", "J"}}})),
            "");
  ASSERT_EQ(Execute(dir.Sub(kArticleFile), "UPDATE records SET data = x'00' WHERE key = 30"), "");

  std::string error;
  auto term = StartArpk01(dir.path(), error);
  ASSERT_TRUE(term) << error;
  // The message whole, the cursor behind it: the frame is in.
  std::optional<ReadFailureRow> failed = WaitForReadFailure(*term);
  ASSERT_TRUE(failed) << term->ScreenText();
  const std::string message = failed->message;
  EXPECT_NE(failed->status, "0");
  EXPECT_NE(failed->status, "9") << "end of file is no failure";
  // Two records were read and counted; the walk did not finish.
  ExpectRows(*term, {{20, Row("Total records   -->       2")},
                     {21, Row("PACK=J + MARK=J -->       2")},
                     {10, Row("")}});
  // The pack list is closed with the lines before the failure while the
  // program waits.
  EXPECT_EQ(ReadBytes(dir.Sub("D36PACK.TXT")), "    10\r\n    20\r\n");

  EXPECT_EQ(term->WaitExit(Duration::zero()), std::nullopt) << "no wait for a key";
  term->SendText(" ");
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(2)) << term->ScreenText();
  EXPECT_EQ(term->Stderr(), message + ": DATA/D36_AART.XTR: I/O error\n");
  EXPECT_FALSE(term->AltScreen());
  EXPECT_TRUE(term->CursorVisible());
  EXPECT_EQ(ReadBytes(dir.Sub("D36PACK.TXT")), "    10\r\n    20\r\n");
}

}  // namespace
}  // namespace arpk::testing
