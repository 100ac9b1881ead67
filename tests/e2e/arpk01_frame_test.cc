// arpk01 and the terminal it runs in: a terminal smaller than 80 x 24 is
// refused before anything is written to it; on 80 x 24 the screen stands
// as on 80 x 25, rows 1 to 24 in their places, and what row 25 held when
// it would have been drawn is told on standard error at the end; a run to
// its end gives the terminal back as it found it, with what stood on the
// screen before.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/article_fixtures.h"
#include "e2e/screen_rows.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

// arpk01 started from a shell that has printed "marker" first, so a test can
// see whether the screen the user had is still there.
std::unique_ptr<TerminalSession> StartAfterMarker(const TempDir& dir, int rows, int columns) {
  std::string error;
  auto term =
      TerminalSession::Start({.argv = {"/bin/sh", "-c", "printf marker; exec \"$0\"", kArpk01},
                              .rows = rows,
                              .columns = columns,
                              .working_dir = dir.path()},
                             error);
  EXPECT_TRUE(term) << error;
  return term;
}

TEST(Arpk01FrameTest, RefusesATerminalSmallerThan80By24) {
  struct Case {
    int columns, rows;
  };
  for (const Case c : {Case{70, 20}, Case{79, 25}, Case{80, 23}}) {
    std::string size = std::to_string(c.columns) + " x " + std::to_string(c.rows);
    SCOPED_TRACE(size);
    TempDir dir;
    std::filesystem::create_directory(dir.Sub("DATA"));
    auto term = StartAfterMarker(dir, c.rows, c.columns);
    ASSERT_TRUE(term);
    EXPECT_EQ(term->WaitExit(), ExitStatus::Code(3)) << term->Stderr();
    EXPECT_PRED_FORMAT2(::testing::IsSubstring,
                        "arpk01 needs a terminal of at least 80 x 24; this one is " + size,
                        term->Stderr());
    // Left as it was: nothing written to it at all.
    EXPECT_EQ(term->Transcript(), "marker");
    EXPECT_FALSE(term->AltScreen());
    EXPECT_TRUE(term->CursorVisible());
    EXPECT_EQ(term->RowText(1).substr(0, 7), "marker ");
    EXPECT_EQ(term->CursorColumn(), 7);
    EXPECT_EQ(term->CursorRow(), 1);
    // Refused before any file was touched.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Sub("DATA")));
    EXPECT_FALSE(std::filesystem::exists(dir.Sub("D36PACK.TXT")));
  }
}

TEST(Arpk01FrameTest, ANormalRunGivesTheTerminalBack) {
  struct Case {
    int columns, rows;
  };
  for (const Case c : {Case{80, 25}, Case{120, 40}}) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    TempDir dir;
    std::filesystem::create_directory(dir.Sub("DATA"));
    auto term = StartAfterMarker(dir, c.rows, c.columns);
    ASSERT_TRUE(term);
    // An empty article file: the walk ends at once and waits for Enter.
    if (term->WaitForText("< press a key >")) {
      EXPECT_TRUE(term->AltScreen());
      term->SendKey(VTERM_KEY_ENTER);
    }
    ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0))
        << term->ScreenText() << "\nstderr: " << term->Stderr();
    EXPECT_NE(term->Transcript().find("\033[?1049h"), std::string::npos)
        << "the program never took the alternate screen";
    EXPECT_FALSE(term->AltScreen());
    EXPECT_TRUE(term->CursorVisible());
    EXPECT_EQ(term->RowText(1).substr(0, 7), "marker ") << term->ScreenText();
    EXPECT_EQ(term->Stderr(), "");
  }
}

// The walk stopped at the question and then run to its end, on 24 rows
// from the start or after a resize from 25 at the question: every row
// stands where it stands on 25 rows, with its attributes, the cursor in
// the answer field on row 24, and nothing is told at the end (the program
// leaves row 25 empty).
TEST(Arpk01FrameTest, An80By24TerminalShowsTheScreenInItsPlaces) {
  struct Case {
    const char* what;
    int start_rows;
  };
  for (const Case c : {Case{"80 x 24 from the start", 24}, Case{"resized to 80 x 24", 25}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(CopyLargeArticleFile(dir.path()), "");
    std::string error;
    auto term = TerminalSession::Start(
        {.argv = {kArpk01}, .rows = c.start_rows, .columns = 80, .working_dir = dir.path()}, error);
    ASSERT_TRUE(term) << error;
    ASSERT_TRUE(term->WaitForText("Total records   -->")) << term->ScreenText();
    term->SendKey(VTERM_KEY_ESCAPE);
    const std::string question = "Do you want to abort this program  ? (Y,<N>) N";
    auto asked = [&] {
      return term->RowText(24) == Row(question) && term->CursorColumn() == 46 &&
             term->CursorRow() == 24;
    };
    ASSERT_TRUE(term->WaitUntil([&] {
      return asked() || term->RowText(10).find("FINISHED") != std::string::npos;
    })) << term->ScreenText();
    ASSERT_TRUE(asked()) << "the walk ended before Esc was read\n" << term->ScreenText();
    if (c.start_rows != 24) {
      term->Resize(24, 80);
      term->Pump(Duration(200));
      ASSERT_TRUE(term->WaitUntil(asked)) << term->ScreenText();
    }
    std::string rule;
    for (int i = 0; i < 80; ++i) rule += "\u2500";
    EXPECT_TRUE(term->RowText(1).starts_with("ARPK01   Initialization program          "))
        << term->ScreenText();
    EXPECT_EQ(term->RowText(1).substr(54, 7), "Date:  ");
    EXPECT_EQ(term->RowText(2), rule);
    EXPECT_TRUE(term->RowText(20).starts_with("Total records   -->  "));
    EXPECT_TRUE(term->RowText(21).starts_with("PACK=J + MARK=J -->  "));
    EXPECT_EQ(term->RowText(22), rule);
    EXPECT_EQ(term->RowText(23), Row(""));
    // Bright where the program writes bright: 0Fh on a 256-colour terminal.
    struct Look {
      int column, row;
      int colour;
    };
    for (const Look l : {Look{1, 1, 15}, Look{55, 1, 7}, Look{1, 2, 7}, Look{1, 20, 15},
                         Look{1, 22, 7}, Look{1, 24, 15}, Look{46, 24, 15}}) {
      EXPECT_EQ(term->Cell(l.column, l.row).foreground, Colour::Indexed(l.colour))
          << "column " << l.column << ", row " << l.row;
    }

    term->SendKey(VTERM_KEY_ENTER);
    const Rows finished = {{10, Row("         *** FINISHED ***")},
                           {15, Row("         < press a key >")},
                           {20, Row("Total records   -->  " + std::to_string(kLargeCount))},
                           {22, rule},
                           {23, Row("ESC:Abort")},
                           {24, Row("")}};
    EXPECT_TRUE(WaitForRows(*term, finished));
    ExpectRows(*term, finished);
    term->SendKey(VTERM_KEY_ENTER);
    EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->ScreenText();
    EXPECT_EQ(term->Stderr(), "");
    EXPECT_EQ(ReadBytes(dir.Sub("D36PACK.TXT")).value_or("").size(),
              LargePackList(kLargeCount - kLargeCount / 7).size());
  }
}

// A text on row 25, which a terminal of 24 rows cannot show, is told on
// standard error at the end; rows 1 to 24 stay where they are. e2e_keycodes
// writes its 24th key on row 25.
TEST(Arpk01FrameTest, WhatRow25HeldOn24RowsIsToldAtTheEnd) {
  constexpr char kKeyCodes[] = ARPK_BUILD_DIR "/e2e_keycodes";
  for (const int rows : {24, 25}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    std::string error;
    auto term = TerminalSession::Start({.argv = {kKeyCodes}, .rows = rows, .columns = 80}, error);
    ASSERT_TRUE(term) << error;
    ASSERT_TRUE(term->WaitForText("e2e_keycodes: press keys")) << term->ScreenText();
    // Keys 1 to 23 on rows 2 to 24, then "X", the 24th, on row 25.
    term->SendText("ABCDEFGHIJKLMNOPQRSTUVW");
    ASSERT_TRUE(term->WaitForText("#23 [57]")) << term->ScreenText();
    term->SendText("X");
    if (rows == 25) {
      ASSERT_TRUE(term->WaitForText("#24 [58]")) << term->ScreenText();
    }
    term->Pump(Duration(100));
    EXPECT_EQ(term->RowText(1), Row("e2e_keycodes: press keys, q ends"));
    EXPECT_EQ(term->RowText(2), Row("#1 [41]"));
    EXPECT_EQ(term->RowText(24), Row("#23 [57]"));
    term->SendText("q");
    ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->ScreenText();
    EXPECT_EQ(term->Stderr(),
              rows == 24
                  ? "arpk01: row 25 of the screen did not fit on the terminal: \"#24 [58]\"\n"
                  : "");
  }
}

}  // namespace
}  // namespace arpk::testing
