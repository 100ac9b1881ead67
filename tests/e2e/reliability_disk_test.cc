// arpk01 when the pack list cannot be made or written: a folder it may not
// write (run-time error 5), a full disk (101, shown with a D36PACK.TXT that
// is a link to /dev/full), a read-only file system (150). Each ends with
// the report on the screen and on standard error and the error number as
// the exit code, with nothing else changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "e2e/reliability_fixture.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

class PackListFailureTest : public ::testing::Test {
 protected:
  PackListFailureTest() {
    std::filesystem::create_directory(dir_.Sub("DATA"));
    WriteArticleFile(dir_.Sub("DATA/D36_AART.XTR"), NumberedArticles(50, 3));
  }

  // Runs `argv` in a terminal in the test's folder to its end and expects
  // run-time error `number` with `cause` for the pack list.
  void ExpectRuntimeError(const std::vector<std::string>& argv, int number,
                          const std::string& cause) {
    std::string error;
    auto term = TerminalSession::Start({.argv = argv, .working_dir = dir_.path()}, error);
    ASSERT_TRUE(term) << error;
    auto exit = term->WaitExit();
    ASSERT_TRUE(exit) << term->ScreenText();
    EXPECT_EQ(*exit, ExitStatus::Code(number)) << term->Stderr();
    std::string report = "Runtime error " + std::to_string(number);
    EXPECT_NE(term->Transcript().find(report), std::string::npos) << "not on the screen";
    EXPECT_EQ(term->Stderr(), report + ": D36PACK.TXT: " + cause + "\n");
    EXPECT_FALSE(term->AltScreen());
    EXPECT_TRUE(term->CursorVisible());
  }

  TempDir dir_;
};

TEST_F(PackListFailureTest, AFolderItMayNotWriteIsRuntimeError5) {
  std::string why;
  std::vector<std::string> argv = Unprivileged({kArpk01}, dir_.path(), why);
  if (argv.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  std::string before = FolderState(dir_.path());
  ExpectRuntimeError(argv, 5, "Permission denied");
  EXPECT_EQ(FolderState(dir_.path()), before);
  chmod(dir_.path().c_str(), 0755);
}

TEST_F(PackListFailureTest, AFullDiskIsRuntimeError101) {
  std::filesystem::create_symlink("/dev/full", dir_.Sub("D36PACK.TXT"));
  std::string before = FolderState(dir_.path());
  ExpectRuntimeError({kArpk01}, 101, "No space left on device");
  EXPECT_EQ(FolderState(dir_.path()), before);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.Sub("D36PACK.TXT")));
}

TEST_F(PackListFailureTest, AReadOnlyFileSystemIsRuntimeError150) {
  // A read-only file system of the program's own, in a mount namespace of
  // its own, with DATA a link to the article file's folder outside it.
  const std::string mount_point = dir_.Sub("ro");
  std::filesystem::create_directory(mount_point);
  CommandResult probe =
      RunCommand({"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                  "mount -t tmpfs tmpfs \"$0\" && mount -o remount,ro \"$0\"", mount_point},
                 dir_.path());
  if (probe.status != ExitStatus::Code(0))
    GTEST_SKIP() << "no read-only file system can be made here (unshare and mount): " << probe.err;
  std::string before = FolderState(dir_.path());
  ExpectRuntimeError({"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                      "mount -t tmpfs tmpfs \"$0\" && ln -s \"$1\" \"$0/DATA\" && "
                      "mount -o remount,ro \"$0\" && cd \"$0\" && exec \"$2\"",
                      mount_point, dir_.Sub("DATA"), kArpk01},
                     150, "Read-only file system");
  EXPECT_EQ(FolderState(dir_.path()), before);
}

}  // namespace
}  // namespace arpk::testing
