// artfile import of an input larger than one sorted run, whose runs wait in
// temporary data: where the folder for it ($TMPDIR) is full, the import
// fails with a message that says so and where, and leaves the article file
// and the folder as they were; where it has room, nothing stays in it. A
// signal while the runs are merged into the store ends it within a second,
// the article file as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>

#include "e2e/reliability_fixture.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

namespace fs = std::filesystem;

const Article kBase[] = {{"7", "J", "J"}, {"1234", "J", "N"}};

TEST(ImportTemporaryDataTest, AFullTemporaryFolderLeavesTheArticleFileAsItWas) {
  TempDir dir, outside;
  ASSERT_EQ(MakeArticleFile(dir.path(), ArticleCsv(kBase)), "");
  const std::string article_file = dir.Sub(kArticleFile);
  const std::string base = ReadWholeFile(article_file);
  // More rows than one run holds (131,072), in descending order.
  std::string csv = "article_number,pack,mark\n";
  for (int n = 300'000; n > 150'000; --n) csv += std::to_string(n) + ",J,\n";
  ASSERT_TRUE(WriteBytes(outside.Sub("many.csv"), csv));
  const std::string temp = outside.Sub("temp");
  fs::create_directory(temp);
  // $TMPDIR a file system of 1 MiB in a mount namespace of its own, then
  // one with room; what each holds afterwards is listed.
  auto run = [&](const std::string& size) {
    return RunCommand({"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                       "mount -t tmpfs -o size=$4 tmpfs \"$0\" || exit 99\n"
                       "TMPDIR=\"$0\" \"$1\" --file \"$2\" import \"$3\"; code=$?\n"
                       "ls -A \"$0\"\n"
                       "exit $code",
                       temp, kArtfile, article_file, outside.Sub("many.csv"), size},
                      dir.path());
  };
  CommandResult r = run("1m");
  if (r.status == ExitStatus::Code(99)) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(r.status, ExitStatus::Code(2)) << Describe(r);
  EXPECT_EQ(r.err,
            "artfile: cannot write temporary data in " + temp + ": No space left on device\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadWholeFile(article_file), base);

  r = run("64m");
  EXPECT_EQ(r.status, ExitStatus::Code(0)) << Describe(r);
  EXPECT_EQ(r.out, "imported 150000 records into " + article_file + "\n");
  CommandResult stat = RunCommand({kArtfile, "--file", article_file, "stat"}, dir.path());
  EXPECT_NE(stat.out.find("\nrecords: 150002\n"), std::string::npos) << Describe(stat);
}

TEST(ImportTemporaryDataTest, ASignalWhileTheRunsAreStoredEndsItWithinASecond) {
  TempDir dir, outside;
  ASSERT_EQ(MakeArticleFile(dir.path(), ArticleCsv(kBase)), "");
  const std::string article_file = dir.Sub(kArticleFile);
  auto dump = [&] {
    return RunCommand({kArtfile, "--file", article_file, "dump"}, dir.path()).out;
  };
  const std::string before = dump();
  // Five runs in a scattered order: storing them takes about a second.
  std::string csv = "article_number,pack,mark\n";
  for (int i = 0; i < 600'000; ++i)
    csv += std::to_string(int64_t{i} * 7'919 % 600'000 + 10'000) + ",J,\n";
  ASSERT_TRUE(WriteBytes(outside.Sub("many.csv"), csv));
  const std::string temp = outside.Sub("temp");
  fs::create_directory(temp);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    std::string error;
    auto term = TerminalSession::Start(
        // Standard error on the terminal too, for the progress line.
        {.argv = {"/bin/sh", "-c", "exec \"$0\" --file \"$1\" import \"$2\" 2>&1", kArtfile,
                  article_file, outside.Sub("many.csv")},
         .working_dir = dir.path(),
         .env = {{"ARTFILE_PROGRESS", "now"}, {"TMPDIR", temp}}},
        error);
    ASSERT_TRUE(term) << error;
    ASSERT_TRUE(term->WaitUntil([&] {
      return term->Transcript().find("import, storing: ") != std::string::npos;
    })) << term->Transcript().substr(0, 400);
    const auto sent = std::chrono::steady_clock::now();
    term->SendSignal(sig);
    EXPECT_EQ(term->WaitExit(), ExitStatus::Signal(sig)) << term->Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(fs::is_empty(temp));
  }
}

}  // namespace
}  // namespace arpk::testing
