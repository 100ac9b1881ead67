// The command line: the first option decides (-h and --help the usage,
// -V and --version the version, any other word that begins with "-" a
// usage error); without an option the program runs.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace arpk {
namespace {

TEST(CommandLineTest, TheFirstOptionDecidesAndOtherWordsLetTheProgramRun) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;           // -1: the program runs
    const char* out_starts;  // on standard output
    const char* error;       // on standard error, whole
  };
  const char* kNone = "";
  const Case cases[] = {
      {{}, -1, kNone, kNone},
      {{"LOCKWAIT"}, -1, kNone, kNone},
      {{"LOCKWAIT", "help", "x-y"}, -1, kNone, kNone},
      {{"--help"}, 0, "Usage: arpk01 ", kNone},
      {{"-h"}, 0, "Usage: arpk01 ", kNone},
      {{"--version"}, 0, "arpk01 ", kNone},
      {{"-V"}, 0, "arpk01 ", kNone},
      {{"LOCKWAIT", "-h"}, 0, "Usage: arpk01 ", kNone},
      {{"-V", "--help"}, 0, "arpk01 ", kNone},
      {{"--help", "--frobnicate"}, 0, "Usage: arpk01 ", kNone},
      {{"--frobnicate"}, 64, kNone, "arpk01: unknown option '--frobnicate', see arpk01 --help\n"},
      {{"LOCKWAIT", "-x", "--help"}, 64, kNone, "arpk01: unknown option '-x', see arpk01 --help\n"},
      // Near misses are no answer: options are spelled exactly.
      {{"--HELP"}, 64, kNone, "arpk01: unknown option '--HELP', see arpk01 --help\n"},
      {{"-help"}, 64, kNone, "arpk01: unknown option '-help', see arpk01 --help\n"},
      {{"-hV"}, 64, kNone, "arpk01: unknown option '-hV', see arpk01 --help\n"},
      {{"--help=x"}, 64, kNone, "arpk01: unknown option '--help=x', see arpk01 --help\n"},
      {{"-v"}, 64, kNone, "arpk01: unknown option '-v', see arpk01 --help\n"},
      {{"-"}, 64, kNone, "arpk01: unknown option '-', see arpk01 --help\n"},
  };
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& a : c.arguments) args += " " + a;
    SCOPED_TRACE("arpk01" + args);
    std::optional<CommandLineReply> reply = CommandLineAnswer(c.arguments);
    if (c.exit_code < 0) {
      EXPECT_FALSE(reply) << reply->out << reply->error;
      continue;
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->exit_code, c.exit_code);
    EXPECT_TRUE(reply->out.starts_with(c.out_starts)) << reply->out;
    if (!reply->out.empty()) {
      EXPECT_TRUE(reply->out.ends_with("\n"));
    }
    EXPECT_EQ(reply->error, c.error);
  }
}

TEST(CommandLineTest, TheUsageNamesWhatAUserNeeds) {
  std::string usage = CommandLineAnswer({"--help"})->out;
  for (const char* needed : {"-h", "--help", "-V", "--version", "DATA/", "D36_AART.XTR",
                             "D36PACK.TXT", "80 x 24", "LOCK=YES", "LOCKWAIT", "ARPK_SHARED_STORE",
                             "ESCDELAY", "Exit codes", "64", "130", "man arpk01"}) {
    EXPECT_NE(usage.find(needed), std::string::npos) << needed << " missing in\n" << usage;
  }
  EXPECT_EQ(usage.find("80 x 25"), std::string::npos) << usage;
  // Whole on a 24-row terminal, with the prompt after it.
  EXPECT_LE(std::count(usage.begin(), usage.end(), '\n'), 23);
  size_t start = 0;
  while (start < usage.size()) {
    size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 79u) << "too wide for a terminal: " << usage.substr(start, end - start);
    start = end + 1;
  }
  std::string version = CommandLineAnswer({"--version"})->out;
  EXPECT_NE(version, "arpk01 unknown\n") << "the build gave no version";
}

}  // namespace
}  // namespace arpk
