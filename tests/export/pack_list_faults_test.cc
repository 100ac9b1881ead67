// The pack list when one of its file calls fails: each failure is the
// run-time error the run-time library gave for it, with the file and the
// reason, and an open that fails leaves no file behind. The faults come
// from the platform's file calls, so no full disk, read-only mount or
// permission is needed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "article/article_file.h"
#include "driver/driver.h"
#include "export/pack_list.h"
#include "platform/dos/program_end.h"
#include "support/article_loader.h"
#include "support/program_end_of.h"
#include "support/test_program.h"

namespace arpk {
namespace {

using Call = FaultyFileSystem::Call;
using Times = FaultyFileSystem::Times;

TEST(PackListFaultTest, EachFailedFileCallEndsWithItsRuntimeError) {
  struct Case {
    const char* what;
    Call call;
    int error;
    Times times;
    int number;         // 0: the export finishes
    const char* cause;  // after "D36PACK.TXT: "
    bool file_left;     // D36PACK.TXT exists afterwards
  };
  const Case cases[] = {
      {"a folder it may not write", Call::kOpen, EACCES, Times::kOnce, 5, "Permission denied",
       false},
      {"a read-only file system", Call::kOpen, EROFS, Times::kOnce, 150, "Read-only file system",
       false},
      {"a FIFO no one reads", Call::kOpen, ENXIO, Times::kOnce, 5,
       "not a file, and nothing reads it (No such device or address)", false},
      {"too many open files", Call::kOpen, EMFILE, Times::kOnce, 4, "Too many open files", false},
      {"an interrupted open, no signal", Call::kOpen, EINTR, Times::kOnce, 0, "", true},
      {"emptying on a read-only file system", Call::kTruncate, EROFS, Times::kOnce, 150,
       "Read-only file system", true},
      {"a full disk", Call::kWrite, ENOSPC, Times::kFromThenOn, 101, "No space left on device",
       true},
      {"a disk that fails", Call::kWrite, EIO, Times::kOnce, 101, "Input/output error", true},
      {"an interrupted write, no signal", Call::kWrite, EINTR, Times::kOnce, 0, "", true},
      {"a close that reports a lost write", Call::kClose, EIO, Times::kOnce, 101,
       "Input/output error", true},
      {"a file system without locks", Call::kLock, ENOLCK, Times::kOnce, 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestProgram tp;
    Program& p = tp.program();
    StartProgram(p);
    // Articles 1 to 3, all flagged: a list with lines to write.
    testing::LoadArticles(p, {{1, "J", "J"}, {2, "J", "J"}, {3, "J", "J"}});
    tp.console().AddKeys("\r", 100);  // after the walk
    tp.mp().files().Fail(c.call, 1, c.error, c.times);
    std::optional<ProgramEnd> end = testing::ProgramEndOf([&] { ExportPackList(p.pack_list); });
    if (c.number == 0) {
      EXPECT_FALSE(end) << end->error_text;
      std::ifstream in(tp.dir().Sub("D36PACK.TXT"), std::ios::binary);
      std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(list, "     1\r\n     2\r\n     3\r\n");
    } else {
      ASSERT_TRUE(end);
      EXPECT_EQ(end->exit_code, c.number);
      EXPECT_EQ(end->error_text,
                "Runtime error " + std::to_string(c.number) + ": D36PACK.TXT: " + c.cause);
    }
    EXPECT_EQ(std::filesystem::exists(tp.dir().Sub("D36PACK.TXT")), c.file_left);
  }
}

}  // namespace
}  // namespace arpk
