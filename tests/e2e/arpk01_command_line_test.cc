// arpk01 on the command line: -h, --help, -V and --version answer on
// standard output, an unknown option is refused with exit code 64; either
// way no file is touched and no screen taken, in a terminal or not, in a
// suite folder or not. A run outside a suite folder says on standard error
// where it looked and where arpk01 runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/article_fixtures.h"
#include "e2e/command_run.h"
#include "e2e/reliability_fixture.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

namespace fs = std::filesystem;

struct Folder {
  const char* what;
  std::function<void(const TempDir&)> make;
};

const Folder kFolders[] = {
    {"no DATA folder", [](const TempDir&) {}},
    {"an empty DATA folder", [](const TempDir& d) { fs::create_directory(d.Sub("DATA")); }},
    {"a suite folder with a pack list",
     [](const TempDir& d) {
       ASSERT_EQ(MakeArticleFile(d.path(), "article_number,pack,mark\n5,J,J\n"), "");
       ASSERT_TRUE(WriteBytes(d.Sub("D36PACK.TXT"), "   999\r\n"));
     }},
};

TEST(Arpk01CommandLineTest, HelpAndVersionAnswerAndTouchNoFile) {
  struct Request {
    const char* argument;
    const char* starts;
  };
  for (const Request r : {Request{"--help", "Usage: arpk01 "}, Request{"-h", "Usage: arpk01 "},
                          Request{"--version", "arpk01 1."}, Request{"-V", "arpk01 1."}}) {
    for (const Folder& f : kFolders) {
      SCOPED_TRACE(std::string(r.argument) + " in " + f.what);
      TempDir dir;
      f.make(dir);
      const std::string before = FolderState(dir.path());

      CommandResult plain = RunCommand({kArpk01, r.argument}, dir.path());
      EXPECT_EQ(plain.status, ExitStatus::Code(0)) << Describe(plain);
      EXPECT_TRUE(plain.out.starts_with(r.starts)) << plain.out;
      EXPECT_EQ(plain.out.find("=== screen"), std::string::npos) << "the program ran";
      EXPECT_EQ(plain.err, "");
      EXPECT_EQ(FolderState(dir.path()), before);

      // In a terminal: the answer as text, no screen taken.
      std::string error;
      auto term =
          TerminalSession::Start({.argv = {kArpk01, r.argument}, .working_dir = dir.path()}, error);
      ASSERT_TRUE(term) << error;
      EXPECT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->ScreenText();
      EXPECT_EQ(term->Transcript().find('\033'), std::string::npos) << term->Transcript();
      EXPECT_TRUE(term->RowText(1).starts_with(r.starts)) << term->ScreenText();
      EXPECT_EQ(FolderState(dir.path()), before);
    }
  }
}

TEST(Arpk01CommandLineTest, AnUnknownOptionIsRefusedAndTouchesNoFile) {
  struct Refused {
    std::vector<std::string> arguments;
    const char* option;
  };
  const Refused refusals[] = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"-v"}, "-v"},
      {{"LOCKWAIT", "--lockwait"}, "--lockwait"},
  };
  for (const Refused& r : refusals) {
    const std::string message =
        std::string("arpk01: unknown option '") + r.option + "', see arpk01 --help\n";
    std::vector<std::string> argv = {kArpk01};
    argv.insert(argv.end(), r.arguments.begin(), r.arguments.end());
    for (const Folder& f : kFolders) {
      SCOPED_TRACE(std::string(r.option) + " in " + f.what);
      TempDir dir;
      f.make(dir);
      const std::string before = FolderState(dir.path());

      CommandResult plain = RunCommand(argv, dir.path());
      EXPECT_EQ(plain.status, ExitStatus::Code(64)) << Describe(plain);
      EXPECT_EQ(plain.out, "");
      EXPECT_EQ(plain.err, message);
      EXPECT_EQ(FolderState(dir.path()), before);

      // In a terminal: nothing written to it, the message on standard error.
      std::string error;
      auto term = TerminalSession::Start({.argv = argv, .working_dir = dir.path()}, error);
      ASSERT_TRUE(term) << error;
      EXPECT_EQ(term->WaitExit(), ExitStatus::Code(64)) << term->ScreenText();
      EXPECT_EQ(term->Transcript(), "");
      EXPECT_EQ(term->Stderr(), message);
      EXPECT_EQ(FolderState(dir.path()), before);
    }
  }
}

TEST(Arpk01CommandLineTest, AnAnswerThatCannotBeWrittenIsNoSuccess) {
  TempDir dir;
  CommandResult r = RunCommand({"/bin/sh", "-c", "\"$0\" --help > /dev/full", kArpk01}, dir.path());
  EXPECT_EQ(r.status, ExitStatus::Code(160)) << Describe(r);
  EXPECT_EQ(r.err, "arpk01: standard output: No space left on device\n");
}

TEST(Arpk01CommandLineTest, OutsideASuiteFolderSaysWhereItLookedAndWhereToRun) {
  TempDir dir;
  CommandResult r = RunCommand({kArpk01}, dir.path());
  EXPECT_EQ(r.status, ExitStatus::Code(2)) << Describe(r);
  // The screen as it was; standard error with the file, the meaning and the folder.
  EXPECT_NE(r.out.find("\nError creating D36 file. Status = 12\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err,
            "Error creating D36 file. Status = 12: DATA/D36_AART.XTR: file not found\n"
            "arpk01: there is no DATA folder in " +
                fs::canonical(dir.path()).string() +
                "; arpk01 runs in the folder that holds DATA/\n");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace arpk::testing
