// arpk01 in plain mode blocked where it waits on the outside world: for a
// key from input that never comes, for another run's pack list, for a
// standard output or a pack list (a FIFO) that takes no more. SIGTERM, SIGINT and SIGHUP end every
// one of these waits within a second with 128 + the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/reliability_fixture.h"
#include "e2e/spawned_program.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

enum class Wait { kKey, kPackListLock, kFullOutput, kFullPackList };

const char* Name(Wait wait) {
  switch (wait) {
    case Wait::kKey:
      return "a key from input that stays open";
    case Wait::kPackListLock:
      return "the pack list another process holds";
    case Wait::kFullOutput:
      return "a standard output no one reads";
    case Wait::kFullPackList:
      return "a FIFO pack list that stops taking lines";
  }
  return "";
}

TEST(PlainModeSignalTest, EveryWaitEndsOnASignalWithinASecond) {
  for (Wait wait : {Wait::kKey, Wait::kPackListLock, Wait::kFullOutput, Wait::kFullPackList}) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(Name(wait)) + ", " + strsignal(sig));
      TempDir dir;
      std::filesystem::create_directory(dir.Sub("DATA"));
      // A FIFO takes 64 KiB: a list of 20,000 lines fills it.
      WriteArticleFile(dir.Sub("DATA/D36_AART.XTR"),
                       NumberedArticles(wait == Wait::kFullPackList ? 20'000 : 20, 1));
      int input[2], output[2];
      ASSERT_EQ(pipe(input), 0);
      ASSERT_EQ(pipe(output), 0);
      int errors = open(dir.Sub("errors").c_str(), O_WRONLY | O_CREAT, 0644);
      int held = -1;
      if (wait == Wait::kPackListLock) {
        held = open(dir.Sub("D36PACK.TXT").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
      }
      if (wait == Wait::kFullPackList) {
        ASSERT_EQ(mkfifo(dir.Sub("D36PACK.TXT").c_str(), 0644), 0);
        held = open(dir.Sub("D36PACK.TXT").c_str(), O_RDONLY | O_NONBLOCK);  // never read
      }
      if (wait == Wait::kFullOutput) {  // fill the pipe to the brim
        fcntl(output[1], F_SETFL, O_NONBLOCK);
        std::string block(4096, 'x');
        while (write(output[1], block.data(), block.size()) > 0) {
        }
        fcntl(output[1], F_SETFL, 0);
      } else {
        fcntl(output[0], F_SETFL, O_NONBLOCK);  // drained below, so output never blocks
      }

      SpawnedProgram run({kArpk01}, dir.path(), {input[0], output[1], errors});
      ASSERT_TRUE(run.started());
      close(input[0]);
      close(output[1]);
      auto drain = [&] {
        char buffer[4096];
        if (wait != Wait::kFullOutput) {
          while (read(output[0], buffer, sizeof buffer) > 0) {
          }
        }
      };
      // Long enough to be in its wait; it must still be there.
      for (int i = 0; i < 40; ++i) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(run.Running()) << "did not wait: " << ReadWholeFile(dir.Sub("errors"));
      run.Signal(sig);
      auto signalled = std::chrono::steady_clock::now();
      std::optional<ExitStatus> exit;
      while (!(exit = run.WaitExit(std::chrono::milliseconds(20)))) {
        drain();
        if (std::chrono::steady_clock::now() - signalled > std::chrono::seconds(5)) break;
      }
      ASSERT_TRUE(exit) << "still running 5 s after the signal";
      EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(1));
      EXPECT_EQ(*exit, ExitStatus::Code(128 + sig)) << ReadWholeFile(dir.Sub("errors"));
      EXPECT_EQ(ReadWholeFile(dir.Sub("errors")), "");
      for (int fd : {input[1], output[0], errors, held}) {
        if (fd >= 0) close(fd);
      }
    }
  }
}

}  // namespace
}  // namespace arpk::testing
