// How arpk01's screen ends in a real terminal: "Quit program" reaches the
// terminal before the article file is closed; the key that dismisses a
// failure stays in the terminal's input for the shell; and a terminal type
// that cannot place the cursor or clear the screen is refused before
// anything is written to it.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/article_fixtures.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

TEST(Arpk01ScreenEndTest, TheQuitTitleIsDrawnBeforeTheEnd) {
  TempDir dir;
  std::filesystem::create_directory(dir.Sub("DATA"));
  std::string error;
  auto term = StartArpk01(dir.path(), error);
  ASSERT_TRUE(term) << error;
  ASSERT_TRUE(term->WaitForText("< press a key >")) << term->ScreenText();
  const size_t finished = term->Transcript().size();
  term->SendKey(VTERM_KEY_ENTER);
  ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->Stderr();
  EXPECT_NE(term->Transcript().find("Quit program", finished), std::string::npos)
      << "the quit title never reached the terminal";
}

TEST(Arpk01ScreenEndTest, TheKeyThatDismissesAFailureIsLeftForTheShell) {
  TempDir dir;  // no DATA folder: the create fails
  std::string error;
  auto term = TerminalSession::Start(
      {.argv = {"/bin/sh", "-c", "\"$0\"; echo \"rc:$?\"; read -r k; echo \"got:$k\"", kArpk01},
       .working_dir = dir.path()},
      error);
  ASSERT_TRUE(term) << error;
  ASSERT_TRUE(term->WaitForText("Error creating D36 file. Status = 12")) << term->ScreenText();
  term->SendText("x");
  // The shell runs on once the program has given the terminal back.
  ASSERT_TRUE(term->WaitForText("rc:2")) << term->ScreenText() << "\n" << term->Stderr();
  term->SendKey(VTERM_KEY_ENTER);
  EXPECT_TRUE(term->WaitForText("got:x")) << term->ScreenText();
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0));
}

TEST(Arpk01ScreenEndTest, ATerminalThatCannotPlaceTheCursorIsRefusedUntouched) {
  TempDir dir;
  std::filesystem::create_directory(dir.Sub("DATA"));
  std::string error;
  auto term = TerminalSession::Start({.argv = {"/bin/sh", "-c",
                                               "printf marker; stty -g > before; \"$0\"; "
                                               "echo $? > rc; stty -g > after",
                                               kArpk01},
                                      .working_dir = dir.path(),
                                      .env = {{"TERM", "dumb"}}},
                                     error);
  ASSERT_TRUE(term) << error;
  ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->ScreenText();
  EXPECT_EQ(ReadBytes(dir.Sub("rc")), "3\n");
  EXPECT_EQ(term->Stderr(),
            "arpk01 cannot use the terminal type \"dumb\": it cannot place the cursor (no cup) "
            "and cannot clear the screen (no clear)\n");
  EXPECT_EQ(term->Transcript(), "marker");
  EXPECT_EQ(ReadBytes(dir.Sub("after")), ReadBytes(dir.Sub("before")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Sub("DATA")));
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("D36PACK.TXT")));
}

}  // namespace
}  // namespace arpk::testing
