// arpk01 and the terminal it runs in: a terminal smaller than 80 x 25 is
// refused before anything is written to it, and a run to its end gives the
// terminal back as it found it, with what stood on the screen before.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

constexpr char kProgram[] = ARPK_BUILD_DIR "/arpk01";

// arpk01 started from a shell that has printed "marker" first, so a test can
// see whether the screen the user had is still there.
std::unique_ptr<TerminalSession> StartAfterMarker(const TempDir& dir, int rows, int columns) {
  std::string error;
  auto term =
      TerminalSession::Start({.argv = {"/bin/sh", "-c", "printf marker; exec \"$0\"", kProgram},
                              .rows = rows,
                              .columns = columns,
                              .working_dir = dir.path()},
                             error);
  EXPECT_TRUE(term) << error;
  return term;
}

TEST(Arpk01FrameTest, RefusesATerminalSmallerThan80By25) {
  struct Case {
    int columns, rows;
  };
  for (const Case c : {Case{70, 20}, Case{79, 25}, Case{80, 24}}) {
    std::string size = std::to_string(c.columns) + " x " + std::to_string(c.rows);
    SCOPED_TRACE(size);
    TempDir dir;
    std::filesystem::create_directory(dir.Sub("DATA"));
    auto term = StartAfterMarker(dir, c.rows, c.columns);
    ASSERT_TRUE(term);
    EXPECT_EQ(term->WaitExit(), ExitStatus::Code(3)) << term->Stderr();
    EXPECT_PRED_FORMAT2(::testing::IsSubstring,
                        "arpk01 needs a terminal of at least 80 x 25; this one is " + size,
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

}  // namespace
}  // namespace arpk::testing
