// artfile as a process: its version, an unknown command, output it cannot
// write (standard output on /dev/full), and the progress line, which shows
// on a terminal's standard error and never in a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/article_fixtures.h"
#include "e2e/command_run.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

// Single quotes keep sh from splitting or expanding the word, which must therefore hold no single
// quote of its own.
std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// gtest builds a new fixture object for each test, so each one starts in a fresh folder holding
// only in.csv; an a.xtr made by one test is not there for the next.
class ArtfileProcessTest : public ::testing::Test {
 protected:
  // The stream closes when the constructor returns, so the 3000 rows are on disk before a test
  // body runs artfile on them.
  ArtfileProcessTest() {
    std::ofstream csv(dir_.Sub("in.csv"));
    csv << "article_number,pack,mark\n";
    for (int i = 1; i <= 3000; ++i) csv << i << ",J,J\n";
  }
  // Runs `script` in sh, with the artfile binary as $A.
  CommandResult Shell(const std::string& script) {
    // The scripts use $A without quotes, so sh splits its value at blanks and the binary's path
    // must contain none. Relative names such as in.csv resolve in dir_, and the status is that of
    // the script's last command.
    return RunCommand({"/bin/sh", "-c", "A=" + Quoted(kArtfile) + "; " + script}, dir_.path());
  }
  TempDir dir_;
};

TEST_F(ArtfileProcessTest, VersionAndUnknownCommand) {
  CommandResult version = Shell("$A --version");
  EXPECT_EQ(version.status, ExitStatus::Code(0)) << Describe(version);
  EXPECT_TRUE(version.out.starts_with("artfile ")) << version.out;
  EXPECT_GT(version.out.find_first_of("0123456789"), 0u) << version.out;

  CommandResult unknown = Shell("$A frobnicate");
  EXPECT_EQ(unknown.status, ExitStatus::Code(1)) << Describe(unknown);
  EXPECT_TRUE(
      unknown.err.starts_with("artfile: unknown command \"frobnicate\"; the commands are "
                              "create, import, export, stat, dump, copy-to-shared, "
                              "copy-from-shared"))
      << unknown.err;
  // The first newline is also the last character, so the message with its whole list of commands
  // is exactly one line.
  EXPECT_EQ(unknown.err.find('\n'), unknown.err.size() - 1) << unknown.err;
}

TEST_F(ArtfileProcessTest, ImportNamesTheFaultsOfEveryLineInOneRun) {
  {
    // The inner block closes the stream, which flushes the rows before artfile reads the file.
    std::ofstream bad(dir_.Sub("bad.csv"));
    bad << "article_number,num_12,date_30\n1,2,20240101\n2,abc,20240101\n3,1,2024-02-30\n"
           "4,1,20240101\n\"x\",1,0\n";
  }
  CommandResult r = Shell("$A --file a.xtr import bad.csv");
  EXPECT_EQ(r.status, ExitStatus::Code(1)) << Describe(r);
  EXPECT_EQ(r.err,
            "artfile: bad.csv: line 3, column 2 (num_12): not a number: \"abc\"\n"
            "artfile: bad.csv: line 4, column 3 (date_30): no such day in the calendar: "
            "\"2024-02-30\"\n"
            "artfile: bad.csv: line 6, column 1 (article_number): not a number: \"x\"\n"
            "artfile: bad.csv: 3 errors: nothing was imported\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("a.xtr")));
  CommandResult check = Shell("$A --file a.xtr import --check bad.csv");
  EXPECT_EQ(check.status, ExitStatus::Code(1)) << Describe(check);
  // Only the three fault lines must agree between the two runs. The cut is at the summary, found
  // by "artfile: bad.csv: 3"; the fault lines go on with "line" at that place and so cannot match.
  // How --check words its own summary is left open.
  EXPECT_EQ(check.err.substr(0, r.err.rfind("artfile: bad.csv: 3")),
            r.err.substr(0, r.err.rfind("artfile: bad.csv: 3")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Sub("a.xtr")));
}

TEST_F(ArtfileProcessTest, HelpWordsAndTheNearestCommand) {
  CommandResult help = Shell("$A --help");
  EXPECT_EQ(help.status, ExitStatus::Code(0)) << Describe(help);
  EXPECT_EQ(Shell("$A help").out, help.out);
  EXPECT_NE(help.out.find("--file PATH"), std::string::npos) << help.out;
  CommandResult import_help = Shell("$A help import");
  EXPECT_EQ(import_help.out, Shell("$A import --help").out);
  EXPECT_NE(import_help.out.find("--check"), std::string::npos) << import_help.out;
  EXPECT_NE(import_help.out.find("article_number, num_12,"), std::string::npos) << import_help.out;
  for (const std::string& text :
       {help.out, import_help.out, Shell("$A help stat").out, Shell("$A help export").out}) {
    // 79 bytes a line keeps the help from wrapping in a terminal 80 columns wide.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  }
  EXPECT_EQ(Shell("$A help help").out, help.out);
  CommandResult unknown = Shell("$A help imprt");
  EXPECT_EQ(unknown.status, ExitStatus::Code(1));
  EXPECT_EQ(unknown.out, "");
  EXPECT_TRUE(unknown.err.starts_with("artfile: unknown command \"imprt\" (did you mean import?)"))
      << unknown.err;
  CommandResult typo = Shell("$A imprt x.csv");
  EXPECT_EQ(typo.status, ExitStatus::Code(1));
  EXPECT_TRUE(typo.err.starts_with("artfile: unknown command \"imprt\" (did you mean import?)"))
      << typo.err;
}

TEST_F(ArtfileProcessTest, OutputOnAFullDiskFailsEveryCommand) {
  // The stat, export and dump runs below read a.xtr, so it must be imported first while standard
  // output still works.
  ASSERT_EQ(Shell("$A --file a.xtr import in.csv").status, ExitStatus::Code(0));
  for (const char* command :
       {"--file a.xtr stat", "--file a.xtr stat --format json", "--file a.xtr export",
        "--file a.xtr export --format json", "--file a.xtr dump", "--help", "--version",
        "--file b.xtr import in.csv"}) {
    // Only standard output goes to /dev/full; standard error is still captured, so the message can
    // be compared. Status 2 sets a failed write apart from the 1 that a wrong command or bad input
    // gives.
    CommandResult r = Shell(std::string("$A ") + command + " >/dev/full");
    EXPECT_EQ(r.status, ExitStatus::Code(2)) << command << ": " << Describe(r);
    EXPECT_EQ(r.err, "artfile: cannot write the standard output: No space left on device\n")
        << command;
  }
}

TEST_F(ArtfileProcessTest, ProgressLineOnATerminalOnly) {
  // Standard error on the terminal: the line is shown, then cleared.
  for (const std::string command : {"import in.csv 2>&1", "export 2>&1 >out.csv"}) {
    SCOPED_TRACE(command);
    std::string error;
    auto term = TerminalSession::Start(
        {.argv = {"/bin/sh", "-c", "exec " + Quoted(kArtfile) + " --file a.xtr " + command},
         .working_dir = dir_.path(),
         .env = {{"ARTFILE_PROGRESS", "now"}}},
        error);
    ASSERT_TRUE(term) << error;
    ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->ScreenText();
    const std::string what = command.starts_with("import") ? "import" : "export";
    // The transcript keeps what was written even after it is overwritten, while the screen text
    // shows just the final state. Found in the first and absent from the second means drawn, then
    // cleared.
    EXPECT_NE(term->Transcript().find("\rartfile: " + what + ": "), std::string::npos)
        << term->Transcript().substr(0, 400);
    EXPECT_NE(term->Transcript().find("% of the input, "), std::string::npos);
    // The result line "imported 3000 records" may stay on the screen: it does not contain "import:
    // ".
    EXPECT_EQ(term->ScreenText().find(what + ": "), std::string::npos) << term->ScreenText();
  }
  // Article 3000 is the last row of in.csv, so its row in out.csv shows that the export ran to the
  // end. The leading newline ties the match to the start of a row.
  EXPECT_NE(Shell("cat out.csv").out.find("\n0,3000,"), std::string::npos);

  // Standard error in a file: nothing but the result.
  std::string error;
  // ARTFILE_PROGRESS is set as in the loop above, so the missing progress line comes from where
  // standard error goes and not from the setting. Here the session collects standard error apart
  // from the terminal.
  auto term = TerminalSession::Start({.argv = {kArtfile, "--file", "b.xtr", "import", "in.csv"},
                                      .working_dir = dir_.path(),
                                      .env = {{"ARTFILE_PROGRESS", "now"}}},
                                     error);
  ASSERT_TRUE(term) << error;
  ASSERT_EQ(term->WaitExit(), ExitStatus::Code(0)) << term->Stderr();
  EXPECT_EQ(term->Stderr(), "");
  EXPECT_NE(term->ScreenText().find("imported 3000 records"), std::string::npos)
      << term->ScreenText();
  EXPECT_EQ(term->Transcript().find("artfile: import"), std::string::npos) << term->Transcript();
}

}  // namespace
}  // namespace arpk::testing
