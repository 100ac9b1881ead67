// arpk01 with a setting it cannot use: it refuses to start, with a message
// on standard error that names the setting and what it accepts, before it
// opens any file or writes anything to the terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/reliability_fixture.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

TEST(Arpk01SettingsTest, AValueItCannotUseIsRefusedBeforeAnythingHappens) {
  struct Case {
    std::map<std::string, std::string> env;
    int exit_code;
    std::string message;
  };
  const std::string shared = "host=127.0.0.1 port=1 dbname=none";
  const Case cases[] = {
      {{{"ESCDELAY", "abc"}},
       3,
       "ESCDELAY=abc: not a whole number of milliseconds from 0 to 10000"},
      {{{"ESCDELAY", "-5"}}, 3, "ESCDELAY=-5: not a whole number"},
      {{{"ESCDELAY", "99999999999"}}, 3, "ESCDELAY=99999999999: not a whole number"},
      {{{"ARPK_SHARED_STORE", shared}, {"ARPK_SHARED_TIMEOUT", "0x10"}},
       2,
       "ARPK_SHARED_TIMEOUT=0x10: not a number of seconds above 0 and at most 3600"},
      {{{"ARPK_SHARED_STORE", shared}, {"ARPK_SHARED_TIMEOUT", " 5"}},
       2,
       "ARPK_SHARED_TIMEOUT= 5: not a number of seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    std::string error;
    auto term =
        TerminalSession::Start({.argv = {kArpk01}, .working_dir = dir.path(), .env = c.env}, error);
    ASSERT_TRUE(term) << error;
    EXPECT_EQ(term->WaitExit(), ExitStatus::Code(c.exit_code)) << term->ScreenText();
    EXPECT_TRUE(term->Stderr().starts_with("arpk01: " + c.message)) << term->Stderr();
    EXPECT_EQ(term->Transcript(), "");
    EXPECT_FALSE(std::filesystem::exists(dir.Sub("DATA")));
  }
}

}  // namespace
}  // namespace arpk::testing
