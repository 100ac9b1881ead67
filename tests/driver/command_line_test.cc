// The command line: --help and --version are answered wherever they stand,
// the first of them winning; every other argument lets the program run.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace arpk {
namespace {

TEST(CommandLineTest, AnswersHelpAndVersionAndRunsOtherwise) {
  struct Case {
    std::vector<std::string> arguments;
    const char* answer_starts;  // nullptr: the program runs
  };
  const Case cases[] = {
      {{}, nullptr},
      {{"LOCKWAIT"}, nullptr},
      {{"--helpme"}, nullptr},
      {{"-help"}, nullptr},
      {{"--HELP"}, nullptr},
      {{"--help"}, "Usage: arpk01 "},
      {{"--version"}, "arpk01 "},
      {{"LOCKWAIT", "--help"}, "Usage: arpk01 "},
      {{"--version", "--help"}, "arpk01 "},
  };
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& a : c.arguments) args += " " + a;
    SCOPED_TRACE("arpk01" + args);
    std::optional<std::string> answer = CommandLineAnswer(c.arguments);
    if (!c.answer_starts) {
      EXPECT_FALSE(answer) << *answer;
      continue;
    }
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with(c.answer_starts)) << *answer;
    EXPECT_TRUE(answer->ends_with("\n"));
  }
}

TEST(CommandLineTest, TheUsageNamesWhatAUserNeeds) {
  std::string usage = *CommandLineAnswer({"--help"});
  for (const char* needed : {"DATA/", "D36_AART.XTR", "D36PACK.TXT", "LOCK=YES", "LOCKWAIT",
                             "ARPK_SHARED_STORE", "ESCDELAY", "Exit codes", "130", "man arpk01"}) {
    EXPECT_NE(usage.find(needed), std::string::npos) << needed << " missing in\n" << usage;
  }
  // Whole on a 25-row terminal, with the prompt after it.
  EXPECT_LE(std::count(usage.begin(), usage.end(), '\n'), 24);
  size_t start = 0;
  while (start < usage.size()) {
    size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 79u) << "too wide for a terminal: " << usage.substr(start, end - start);
    start = end + 1;
  }
  std::string version = *CommandLineAnswer({"--version"});
  EXPECT_NE(version, "arpk01 unknown\n") << "the build gave no version";
}

}  // namespace
}  // namespace arpk
