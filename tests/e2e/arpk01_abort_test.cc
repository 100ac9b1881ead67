// Esc during arpk01's walk, in a real terminal, on an article file large
// enough that the walk is still running when the key arrives: the question
// on row 24 stops the walk; Y ends the program with exit code 1 and leaves
// the pack list with the lines written before the abort (an older list is
// gone); N leaves "ESC:Abort" on row 23 and the walk goes on to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "e2e/article_fixtures.h"
#include "e2e/screen_rows.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

constexpr char kQuestion[] = "Do you want to abort this program  ? (Y,<N>)";

// The pack list is `expected`; told by its size and first difference, as
// it may be megabytes long.
void ExpectPackList(const TempDir& dir, const std::string& expected) {
  std::optional<std::string> list = ReadBytes(dir.Sub("D36PACK.TXT"));
  ASSERT_TRUE(list) << "no pack list";
  EXPECT_EQ(list->size(), expected.size());
  auto [mismatch, _] = std::mismatch(list->begin(), list->end(), expected.begin(), expected.end());
  size_t at = static_cast<size_t>(mismatch - list->begin());
  EXPECT_EQ(list->substr(at, 40), expected.substr(std::min(at, expected.size()), 40))
      << "first difference at byte " << at;
}

TEST(Arpk01AbortTest, EscDuringTheWalkAsksAndTheAnswerDecides) {
  struct Case {
    const char* name;
    bool abort;
  };
  for (const Case c : {Case{"Esc, then y and Enter: the program ends", true},
                       Case{"Esc, then Enter: the walk goes on", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(CopyLargeArticleFile(dir.path()), "");
    ASSERT_TRUE(WriteBytes(dir.Sub("D36PACK.TXT"), "an older list\r\n"));
    std::string error;
    auto term = StartArpk01(dir.path(), error);
    ASSERT_TRUE(term) << error;

    // The screen is first drawn from the walk: it is running now.
    ASSERT_TRUE(term->WaitForText("Total records   -->")) << term->ScreenText();
    term->SendKey(VTERM_KEY_ESCAPE);
    // Asked with N in the field and the cursor on it; rows 20 and 21 above
    // are drawn by then.
    const Rows asked = {{24, Row(std::string(kQuestion) + " N")}};
    ASSERT_TRUE(term->WaitUntil([&] {
      return (RowsStand(*term, asked) && term->CursorColumn() == 46 && term->CursorRow() == 24) ||
             term->RowText(10).find("FINISHED") != std::string::npos;
    })) << term->ScreenText();
    ASSERT_TRUE(RowsStand(*term, asked))
        << "the walk ended before Esc was read: the article file is too small for this machine\n"
        << term->ScreenText();
    // Stopped in the middle: the counters agree with each other.
    int total = Figure(*term, 20);
    int packed = Figure(*term, 21);
    EXPECT_GT(total, 0);
    EXPECT_LT(total, kLargeCount);
    EXPECT_EQ(packed, total - total / 7);

    if (c.abort) {
      term->SendText("y");
      ASSERT_TRUE(term->WaitUntil([&] { return term->Cell(46, 24).text == "Y"; }))
          << term->ScreenText();
      term->SendKey(VTERM_KEY_ENTER);
      EXPECT_EQ(term->WaitExit(), ExitStatus::Code(1)) << term->ScreenText();
      EXPECT_EQ(term->Stderr(), "");
      EXPECT_FALSE(term->AltScreen());
      EXPECT_TRUE(term->CursorVisible());
      EXPECT_EQ(term->ScreenText().find("ARPK01"), std::string::npos) << term->ScreenText();
      // The lines of the records counted before the abort, nothing more.
      ExpectPackList(dir, LargePackList(packed));
    } else {
      term->SendKey(VTERM_KEY_ENTER);
      const int all_packed = kLargeCount - kLargeCount / 7;
      const Rows finished = {{10, Row("         *** FINISHED ***")},
                             {20, Row("Total records   -->  " + std::to_string(kLargeCount))},
                             {21, Row("PACK=J + MARK=J -->  " + std::to_string(all_packed))},
                             {23, Row("ESC:Abort")},
                             {24, Row("")}};
      EXPECT_TRUE(WaitForRows(*term, finished));
      ExpectRows(*term, finished);
      term->SendKey(VTERM_KEY_ENTER);
      EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->ScreenText();
      ExpectPackList(dir, LargePackList(all_packed));
    }
  }
}

}  // namespace
}  // namespace arpk::testing
