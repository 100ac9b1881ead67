// artfile import when the disk fails it or it is killed: into a full disk,
// a file or folder it may not write, the article file stays as it was; a
// writer killed with SIGKILL in the middle leaves a valid file that holds
// either nothing of that import or all of it, and one killed while it
// makes a new file leaves no file or the whole one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "e2e/reliability_fixture.h"
#include "e2e/spawned_program.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

namespace fs = std::filesystem;

const Article kBase[] = {{"7", "J", "J"}, {"1234", "J", "N"}, {"48031", "", "J"}};

// The CSV of articles `first` to `first + count - 1`, all flagged.
std::string ManyArticlesCsv(int first, int count) {
  std::string csv = "article_number,pack,mark\n";
  for (int n = first; n < first + count; ++n) csv += std::to_string(n) + ",J,J\n";
  return csv;
}

// The answer of PRAGMA integrity_check and the record count of the file.
struct Check {
  std::string integrity;
  long records = -1;
};
Check CheckFile(const std::string& path) {
  Check check;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "null";
          return 0;
        },
        &check.integrity, nullptr);
    sqlite3_exec(
        db, "SELECT count(*) FROM records",
        [](void* out, int, char** values, char**) {
          *static_cast<long*>(out) = values[0] ? std::atol(values[0]) : -1;
          return 0;
        },
        &check.records, nullptr);
  }
  sqlite3_close(db);
  return check;
}

class ImportFailureTest : public ::testing::Test {
 protected:
  ImportFailureTest() {
    std::string error = MakeArticleFile(dir_.path(), ArticleCsv(kBase));
    EXPECT_EQ(error, "");
    base_ = ReadWholeFile(article_file());
  }
  std::string article_file() const { return dir_.Sub(kArticleFile); }

  TempDir dir_;
  TempDir outside_;  // the CSV files, out of the way
  std::string base_;
};

TEST_F(ImportFailureTest, AFullDiskLeavesTheArticleFileAsItWas) {
  ASSERT_TRUE(WriteBytes(outside_.Sub("many.csv"), ManyArticlesCsv(100'000, 20'000)));
  CommandResult dump = RunCommand({kArtfile, "dump"}, dir_.path());
  ASSERT_EQ(dump.status, ExitStatus::Code(0)) << dump.err;
  const std::string mount_point = dir_.Sub("small");
  fs::create_directory(mount_point);
  // A file system of 1 MiB of its own, in a mount namespace of its own, with
  // the article file and a filler that leaves `room`. After the import the
  // file's bytes are compared, and once the filler is gone its records are
  // dumped: all there, as the file system goes with the namespace. (A log
  // and its index, which SQLite could make but not fill, may stay beside
  // the file, empty: only SQLite may remove them, as no one else can tell
  // whether another process has the file open.)
  auto run = [&](const std::string& room) {
    return RunCommand(
        {"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
         "mount -t tmpfs -o size=1m tmpfs \"$0\" || exit 99\n"
         "cp \"$1\" \"$0/a.xtr\"\n"
         "head -c $((1024 * 1024 - 12 * 1024 - $4)) /dev/zero > \"$0/filler\" 2>/dev/null\n"
         "\"$2\" --file \"$0/a.xtr\" import \"$3\"; code=$?\n"
         "cmp -s \"$1\" \"$0/a.xtr\" && echo same || echo changed\n"
         "rm \"$0/filler\"\n"
         "\"$2\" --file \"$0/a.xtr\" dump\n"
         "exit $code",
         mount_point, article_file(), kArtfile, outside_.Sub("many.csv"), room},
        dir_.path());
  };
  for (const char* room : {"131072", "16384", "0"}) {
    SCOPED_TRACE(std::string("room for ") + room + " bytes");
    CommandResult r = run(room);
    if (r.status == ExitStatus::Code(99)) GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(r.status, ExitStatus::Code(2)) << r.out << r.err;
    EXPECT_EQ(r.out, "same\n" + dump.out) << r.err;
    EXPECT_TRUE(r.err.starts_with("artfile: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(": disk full (status 18)\n")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
  }
  EXPECT_EQ(ReadWholeFile(article_file()), base_);
}

TEST_F(ImportFailureTest, AFileOrFolderItMayNotWriteLeavesTheArticleFileAsItWas) {
  ASSERT_TRUE(WriteBytes(outside_.Sub("few.csv"), ManyArticlesCsv(100, 10)));
  chmod(outside_.path().c_str(), 0755);
  std::string why;
  std::vector<std::string> argv =
      Unprivileged({kArtfile, "import", outside_.Sub("few.csv")}, dir_.path(), why);
  if (argv.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    std::string path;
    mode_t mode;
  };
  const Case cases[] = {
      {"a read-only article file", article_file(), 0444},
      {"a DATA folder without write permission (for the file's log)", dir_.Sub("DATA"), 0555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
    std::string before = FolderState(dir_.path());
    CommandResult r = RunCommand(argv, dir_.path());
    EXPECT_EQ(r.status, ExitStatus::Code(2)) << r.out << r.err;
    EXPECT_NE(r.err.find("access denied (status 46)"), std::string::npos) << r.err;
    EXPECT_EQ(FolderState(dir_.path()), before);
    chmod(c.path.c_str(), c.path == article_file() ? 0644 : 0755);
  }
  EXPECT_EQ(ReadWholeFile(article_file()), base_);
}

// The size of the largest write-ahead log in `folder`: the article file's,
// or that of a new one still under its temporary name.
uintmax_t LargestLog(const fs::path& folder) {
  uintmax_t largest = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename();
    std::error_code size_ec;
    uintmax_t size = fs::file_size(it->path(), size_ec);
    if (name.ends_with("-wal") && !size_ec) largest = std::max(largest, size);
  }
  return largest;
}

// artfile import started in the background, killed with SIGKILL once
// `when` holds (or once it has ended by itself).
struct KillOutcome {
  bool killed = false;        // it was still running
  uintmax_t log_at_kill = 0;  // the size of the write-ahead log then
};
KillOutcome ImportAndKill(const std::string& dir, const std::string& csv,
                          const std::function<bool(uintmax_t log_size)>& when) {
  KillOutcome out;
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) {
    ADD_FAILURE() << "cannot open /dev/null: " << strerror(errno);
    return out;
  }
  SpawnedProgram import({kArtfile, "import", csv}, dir, {null, null, null});
  close(null);
  if (!import.started()) {
    ADD_FAILURE() << "cannot start artfile import";
    return out;
  }
  const fs::path folder = fs::path(dir + "/" + kArticleFile).parent_path();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!import.Running()) return out;  // ended by itself
    uintmax_t size = LargestLog(folder);
    if (when(size)) {
      import.Signal(SIGKILL);
      out.killed = true;
      out.log_at_kill = size;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!out.killed) import.Signal(SIGKILL);
  import.WaitExit();
  return out;
}

// A moment to kill an import at: by the time since `started` or by the
// size of its log.
struct KillMoment {
  std::string what;
  std::function<bool(uintmax_t log_size)> when;
};
// At once, after 20 ms of reading its input, after its first writes, and
// once the log has grown past each of `log_sizes` (in MB).
std::vector<KillMoment> KillMoments(const std::chrono::steady_clock::time_point& started,
                                    std::initializer_list<const char*> log_sizes) {
  std::vector<KillMoment> moments = {
      {"at once", [](uintmax_t) { return true; }},
      {"while it reads its input",
       [&started](uintmax_t) {
         return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(20);
       }},
      {"after its first writes", [](uintmax_t log) { return log > 0; }},
  };
  for (const char* megabytes : log_sizes) {
    const uintmax_t bytes = std::stoul(megabytes) << 20;
    moments.push_back({std::string("with ") + megabytes + " MB written",
                       [bytes](uintmax_t log) { return log > bytes; }});
  }
  return moments;
}

TEST_F(ImportFailureTest, AnImportKilledInTheMiddleLeavesNothingOfItOrAllOfIt) {
  constexpr int kCount = 200'000;
  ASSERT_TRUE(WriteBytes(outside_.Sub("many.csv"), ManyArticlesCsv(100'000, kCount)));
  const long kBaseCount = std::size(kBase);
  auto started = std::chrono::steady_clock::now();
  const std::vector<KillMoment> cases = KillMoments(started, {"1", "8", "20"});
  int mid_write = 0;
  for (const KillMoment& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveArticleFile(article_file());
    ASSERT_TRUE(WriteBytes(article_file(), base_));
    started = std::chrono::steady_clock::now();
    KillOutcome kill = ImportAndKill(dir_.path(), outside_.Sub("many.csv"), c.when);
    if (kill.killed && kill.log_at_kill > 0) ++mid_write;

    Check check = CheckFile(article_file());
    EXPECT_EQ(check.integrity, "ok");
    EXPECT_TRUE(check.records == kBaseCount || check.records == kBaseCount + kCount)
        << check.records << " records";
    // And both programs take it as it is.
    CommandResult stat = RunCommand({kArtfile, "stat"}, dir_.path());
    EXPECT_EQ(stat.status, ExitStatus::Code(0)) << stat.err;
    EXPECT_NE(stat.out.find("records: " + std::to_string(check.records) + "\n"), std::string::npos)
        << stat.out;
  }
  // The kills by the size of the log fell in the middle of the writing.
  EXPECT_GE(mid_write, 3);
}

// The number of lines of `path`.
size_t Lines(const std::string& path) {
  const std::string text = ReadWholeFile(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ImportIntoAMissingFileTest, AKilledImportLeavesNoFileOrTheWholeOneAndNoEmptyOne) {
  constexpr int kCount = 200'000;
  TempDir dir, input;
  const std::string file = dir.Sub(kArticleFile);
  ASSERT_TRUE(WriteBytes(input.Sub("many.csv"), ManyArticlesCsv(100'000, kCount)));
  auto started = std::chrono::steady_clock::now();
  std::vector<KillMoment> cases = KillMoments(started, {"8"});
  cases.push_back(
      {"as soon as the article file is there", [&](uintmax_t) { return fs::exists(file); }});
  int leftovers = 0, mid_write = 0;
  for (const KillMoment& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveArticleFile(file);
    fs::remove(dir.Sub("D36PACK.TXT"));
    started = std::chrono::steady_clock::now();
    KillOutcome kill = ImportAndKill(dir.path(), input.Sub("many.csv"), c.when);
    if (kill.killed && kill.log_at_kill > 0) ++mid_write;

    // No article file, or one that holds every record; beside it at most
    // the hidden temporary files of the import.
    const bool there = fs::exists(file);
    if (there) {
      Check check = CheckFile(file);
      EXPECT_EQ(check.integrity, "ok");
      EXPECT_EQ(check.records, kCount);
    }
    std::error_code ec;
    for (fs::directory_iterator it(dir.Sub("DATA"), ec), end; !ec && it != end; ++it) {
      const std::string name = it->path().filename();
      if (name.starts_with(".D36_AART.XTR.new-")) {
        ++leftovers;
        continue;
      }
      EXPECT_TRUE(name == "D36_AART.XTR" || name == "D36_AART.XTR-wal" ||
                  name == "D36_AART.XTR-shm")
          << name;
    }
    // arpk01 walks the whole file, or makes the missing one itself in an
    // empty DATA folder; without one it says so.
    CommandResult run = RunCommand({kArpk01}, dir.path());
    if (fs::exists(dir.Sub("DATA"))) {
      EXPECT_EQ(run.status, ExitStatus::Code(0)) << run.err;
      EXPECT_EQ(Lines(dir.Sub("D36PACK.TXT")), there ? size_t{kCount} : 0u);
    } else {
      EXPECT_EQ(run.status, ExitStatus::Code(2));
      EXPECT_NE(run.err.find("there is no DATA folder"), std::string::npos) << run.err;
    }
  }
  // What the killed imports left under temporary names is taken away by a
  // later import into a missing file, once it is a minute old.
  EXPECT_GE(mid_write, 2) << "the kills by the size of the log fell in the middle of the writing";
  EXPECT_GE(leftovers, 1);
  for (const auto& e : fs::directory_iterator(dir.Sub("DATA"))) {
    struct timespec old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    utimensat(AT_FDCWD, e.path().c_str(), old, 0);
  }
  RemoveArticleFile(file);
  ASSERT_TRUE(WriteBytes(input.Sub("few.csv"), ManyArticlesCsv(1, 3)));
  CommandResult r = RunCommand({kArtfile, "import", input.Sub("few.csv")}, dir.path());
  EXPECT_EQ(r.status, ExitStatus::Code(0)) << r.err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Sub("DATA"))) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"D36_AART.XTR"});
}

TEST(ImportIntoAMissingFileTest, AFailedImportTakesAwayTheFolderItMade) {
  TempDir dir, input;
  ASSERT_TRUE(WriteBytes(input.Sub("bad.csv"), "article_number\n1\nx\n"));
  CommandResult r = RunCommand({kArtfile, "import", input.Sub("bad.csv")}, dir.path());
  EXPECT_EQ(r.status, ExitStatus::Code(1)) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("DATA")));
  // So arpk01 still finds no DATA folder, and makes no empty article file.
  CommandResult run = RunCommand({kArpk01}, dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("DATA/D36_AART.XTR"))) << run.err;
}

}  // namespace
}  // namespace arpk::testing
