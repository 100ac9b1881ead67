// arpk01's pack-list export in a real terminal, on article files made with
// artfile: the counters on rows 20 and 21, the pack list byte for byte (its
// widths, the flags that count, records before article 0 not visited), an
// existing pack list replaced, the finish notice, and the closing wait that
// echoes what is typed and ends only with Enter.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/article_fixtures.h"
#include "e2e/screen_rows.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

namespace fs = std::filesystem;

const Colour kBright = Colour::Indexed(15);
const Colour kNormal = Colour::Indexed(7);

// The names of the files in `dir` (not in its folders).
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  return names;
}

// arpk01 in `dir` up to its closing wait.
std::unique_ptr<TerminalSession> RunToFinish(const TempDir& dir) {
  std::string error;
  auto term = StartArpk01(dir.path(), error);
  EXPECT_TRUE(term) << error;
  if (term) {
    EXPECT_TRUE(term->WaitForText("< press a key >")) << term->ScreenText();
  }
  return term;
}

// Enter ends the closing wait: exit code 0, nothing on standard error, the
// terminal given back.
void ExpectEnterEndsTheRun(TerminalSession& term) {
  term.SendKey(VTERM_KEY_ENTER);
  EXPECT_EQ(term.WaitExit(), ExitStatus::Code(0)) << term.ScreenText();
  EXPECT_EQ(term.Stderr(), "");
  EXPECT_FALSE(term.AltScreen());
  EXPECT_TRUE(term.CursorVisible());
}

TEST(Arpk01ExportTest, CountersAndPackList) {
  struct Case {
    const char* name;
    std::vector<Article> articles;
    std::string total;  // the figure from column 22 of row 20; "" for none
    std::string packed;
    std::string pack_list;
  };
  const std::vector<Case> cases = {
      {"empty article file", {}, "", "", ""},
      {"three records, one flagged J and J",
       {{"5", "J", "N"}, {"6", "J", "J"}, {"8", "N", "J"}},
       "     3",
       "     1",
       "     6\r\n"},
      {"widths, flags that do not count, negative numbers",
       {{"-123", "J", "J"},
        {"-5", "J", "J"},
        {"7", "J", "J"},
        {"8", "J", "j"},
        {"9", "j", "J"},
        {"10", "J", ""},
        {"11", "", "J"},
        {"12", "", ""},
        {"1234", "J", "J"},
        {"1234567", "J", "J"}},
       "     8",
       "     3",
       "     7\r\n  1234\r\n1234567\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(MakeArticleFile(dir.path(), ArticleCsv(c.articles)), "");
    auto term = RunToFinish(dir);
    ASSERT_TRUE(term);

    auto figure = [](const std::string& f) { return f.empty() ? f : "  " + f; };
    const Rows final_screen = {{10, Row("         *** FINISHED ***")},
                               {15, Row("         < press a key >")},
                               {20, Row("Total records   -->" + figure(c.total))},
                               {21, Row("PACK=J + MARK=J -->" + figure(c.packed))}};
    EXPECT_TRUE(WaitForRows(*term, final_screen));
    ExpectRows(*term, final_screen);
    for (int row : {20, 21, 10, 15}) {
      SCOPED_TRACE("row " + std::to_string(row));
      EXPECT_EQ(term->Cell(row < 20 ? 10 : 1, row).foreground, kBright);
    }
    // The lower rule stays, in the normal attribute.
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE("column " + std::to_string(column) + " of row 22");
      EXPECT_EQ(term->Cell(column, 22).text, "\u2500");
      EXPECT_EQ(term->Cell(column, 22).foreground, kNormal);
    }
    // The pack list is complete by the time the program waits.
    EXPECT_EQ(ReadBytes(dir.Sub("D36PACK.TXT")), c.pack_list);
    ExpectEnterEndsTheRun(*term);
    EXPECT_EQ(ReadBytes(dir.Sub("D36PACK.TXT")), c.pack_list);
  }
}

TEST(Arpk01ExportTest, AnExistingPackListOfAnotherCaseIsReplaced) {
  TempDir dir;
  ASSERT_EQ(MakeArticleFile(dir.path(), ArticleCsv({{{"42", "J", "J"}}})), "");
  ASSERT_TRUE(WriteBytes(dir.Sub("d36pack.txt"), "     1\r\n     2\r\n     3\r\n"));
  auto term = RunToFinish(dir);
  ASSERT_TRUE(term);
  ExpectEnterEndsTheRun(*term);
  // The one pack list, under the name it had, holding this run's lines only.
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"d36pack.txt"});
  EXPECT_EQ(ReadBytes(dir.Sub("d36pack.txt")), "    42\r\n");
}

TEST(Arpk01ExportTest, TheClosingWaitEchoesWhatIsTypedAndEndsOnlyWithEnter) {
  TempDir dir;
  ASSERT_EQ(MakeArticleFile(dir.path(), ArticleCsv({})), "");
  auto term = RunToFinish(dir);
  ASSERT_TRUE(term);
  term->SendText("ab");
  term->SendKey(FunctionKey(1));  // no part of a line: ignored
  term->SendText("c 1");
  const Rows echoed = {{15, Row("         < press a key >abc 1")}};
  EXPECT_TRUE(
      term->WaitUntil([&] { return RowsStand(*term, echoed) && term->CursorColumn() == 30; }));
  ExpectRows(*term, echoed);
  EXPECT_EQ(term->Cell(25, 15).foreground, kBright);  // the echo
  EXPECT_EQ(term->CursorColumn(), 30);
  EXPECT_EQ(term->CursorRow(), 15);
  // Every key so far has been taken (the last is on the screen) and the
  // program still waits.
  EXPECT_EQ(term->WaitExit(Duration::zero()), std::nullopt);
  ExpectEnterEndsTheRun(*term);
}

}  // namespace
}  // namespace arpk::testing
