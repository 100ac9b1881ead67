// Both programs started with standard descriptors closed, and arpk01 with a
// standard output or a pack list that no one reads. A closed descriptor
// must stay closed to the program's writes: the article file is left byte
// for byte as it was, and a screen that cannot be written is run-time
// error 160, never a success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/reliability_fixture.h"
#include "e2e/spawned_program.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

constexpr int kClosed = SpawnedProgram::kClosed;

class DescriptorTest : public ::testing::Test {
 protected:
  DescriptorTest() {
    std::filesystem::create_directory(dir_.Sub("DATA"));
    WriteArticleFile(article_file(), NumberedArticles(40, 4));
    base_ = ReadWholeFile(article_file());
    null_in_ = open("/dev/null", O_RDONLY);
    sink_ = open(dir_.Sub("sink").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  ~DescriptorTest() override {
    close(null_in_);
    close(sink_);
  }
  std::string article_file() const { return dir_.Sub("DATA/D36_AART.XTR"); }

  TempDir dir_;
  std::string base_;
  int null_in_ = -1;
  int sink_ = -1;  // a file standing in for an open standard output or error
};

TEST_F(DescriptorTest, ClosedStandardDescriptorsNeverReachTheArticleFile) {
  struct Program {
    const char* what;
    std::vector<std::string> argv;
    bool pack_list_a_folder;  // arpk01 then ends with a run-time error on standard error
  };
  const Program programs[] = {
      {"arpk01", {kArpk01}, false},
      {"arpk01 with a run-time error", {kArpk01}, true},
      {"artfile export", {kArtfile, "export"}, false},
      {"artfile stat", {kArtfile, "stat"}, false},
      {"artfile import -", {kArtfile, "import", "-"}, false},
  };
  for (const Program& program : programs) {
    std::filesystem::remove_all(dir_.Sub("D36PACK.TXT"));
    if (program.pack_list_a_folder) std::filesystem::create_directory(dir_.Sub("D36PACK.TXT"));
    for (int closed = 1; closed < 8; ++closed) {  // every non-empty set of 0, 1 and 2
      std::array<int, 3> standard = {closed & 1 ? kClosed : null_in_, closed & 2 ? kClosed : sink_,
                                     closed & 4 ? kClosed : sink_};
      SCOPED_TRACE(std::string(program.what) + ", closed:" + (closed & 1 ? " 0" : "") +
                   (closed & 2 ? " 1" : "") + (closed & 4 ? " 2" : ""));
      SpawnedProgram run(program.argv, dir_.path(), standard);
      ASSERT_TRUE(run.started());
      std::optional<ExitStatus> exit = run.WaitExit();
      ASSERT_TRUE(exit) << "still running";
      EXPECT_EQ(exit->signal, 0) << *exit;
      EXPECT_EQ(ReadWholeFile(article_file()), base_);
      // Without standard output, a screen or an export is a failure.
      bool writes_out =
          program.argv[0] == kArpk01 || program.argv[1] == "export" || program.argv[1] == "stat";
      if (program.pack_list_a_folder) {
        EXPECT_EQ(*exit, ExitStatus::Code(5));
      } else if ((closed & 2) && writes_out) {
        EXPECT_EQ(*exit, ExitStatus::Code(program.argv[0] == kArpk01 ? 160 : 2));
      }
    }
  }
  EXPECT_EQ(ReadWholeFile(dir_.Sub("sink")).find("SQLite format"), std::string::npos);
}

// `arpk01 < /dev/null | head -1`: the reader goes after the first line.
TEST_F(DescriptorTest, AStandardOutputNoOneReadsIsRuntimeError160) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);
  SpawnedProgram run({kArpk01}, dir_.path(), {null_in_, out[1], sink_});
  close(out[1]);
  EXPECT_EQ(run.WaitExit(), ExitStatus::Code(160));  // not killed by SIGPIPE, not 0
  EXPECT_EQ(ReadWholeFile(dir_.Sub("sink")), "Runtime error 160: standard output: Broken pipe\n");
  EXPECT_EQ(ReadWholeFile(article_file()), base_);
}

TEST_F(DescriptorTest, APackListThatIsAFifoIsWrittenOnlyWhenSomethingReadsIt) {
  ASSERT_EQ(mkfifo(dir_.Sub("D36PACK.TXT").c_str(), 0644), 0);
  {
    SpawnedProgram run({kArpk01}, dir_.path(), {null_in_, sink_, sink_});
    EXPECT_EQ(run.WaitExit(std::chrono::seconds(5)), ExitStatus::Code(5)) << "blocked in open";
  }
  EXPECT_NE(ReadWholeFile(dir_.Sub("sink"))
                .find("Runtime error 5: D36PACK.TXT: not a file, and "
                      "nothing reads it"),
            std::string::npos)
      << ReadWholeFile(dir_.Sub("sink"));

  int reader = open(dir_.Sub("D36PACK.TXT").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  SpawnedProgram run({kArpk01}, dir_.path(), {null_in_, sink_, sink_});
  EXPECT_EQ(run.WaitExit(), ExitStatus::Code(0));
  char buffer[4096];
  ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), PackListOf({4, 8, 12, 16, 20, 24, 28, 32, 36, 40}));
}

}  // namespace
}  // namespace arpk::testing
