// arpk01 on article files that are not what it expects: files that are no
// database, databases of another shape or a newer format, damaged records,
// numbers the working form cannot hold, extreme dates, files and folders
// it may not read, a DATA that is a file and links to nowhere. Each ends
// with a status on row 22 and exit code 2, or run-time error 205 for a
// number too large, and none changes a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "e2e/reliability_fixture.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

struct Outcome {
  std::optional<ExitStatus> exit;
  std::string row22;
  std::string stderr_text;
  std::string transcript;
  bool alt_screen = true;
};

class BadArticleFileTest : public ::testing::Test {
 protected:
  BadArticleFileTest() { std::filesystem::create_directory(data()); }

  std::string data() const { return dir_.Sub("DATA"); }
  std::string article_file() const { return dir_.Sub("DATA/D36_AART.XTR"); }

  // Runs arpk01 (or `argv`) in a terminal until it ends: a wait for a key
  // after a message on row 22 gets Enter, and so does the final wait.
  Outcome Run(std::vector<std::string> argv = {kArpk01}) {
    Outcome out;
    std::string error;
    auto term =
        TerminalSession::Start({.argv = std::move(argv), .working_dir = dir_.path()}, error);
    EXPECT_TRUE(term) << error;
    if (!term) return out;
    bool waiting = term->WaitUntil([&] {
      return term->RowText(22).starts_with("Error") ||
             term->ScreenText().find("< press a key >") != std::string::npos;
    });
    out.row22 = term->RowText(22);
    out.row22.erase(out.row22.find_last_not_of(' ') + 1);
    if (waiting) term->SendKey(VTERM_KEY_ENTER);
    out.exit = term->WaitExit();
    out.stderr_text = term->Stderr();
    out.transcript = term->Transcript();
    out.alt_screen = term->AltScreen();
    return out;
  }

  // Runs arpk01 and expects it to end with `message` on row 22 and on
  // standard error, exit code 2, and the folder as it was.
  void ExpectFileFailure(const std::string& message, std::vector<std::string> argv = {kArpk01}) {
    std::string before = FolderState(dir_.path());
    Outcome out = Run(std::move(argv));
    EXPECT_EQ(out.row22, message);
    EXPECT_EQ(out.exit, ExitStatus::Code(2)) << out.stderr_text;
    EXPECT_TRUE(out.stderr_text.starts_with(message + ": DATA/D36_AART.XTR: ")) << out.stderr_text;
    EXPECT_FALSE(out.alt_screen);
    EXPECT_EQ(FolderState(dir_.path()), before);
  }

  TempDir dir_;
};

TEST_F(BadArticleFileTest, FilesThatAreNoArticleFileAreRefusedUnchanged) {
  std::vector<ArticleRow> good = NumberedArticles(3000, 7);
  WriteArticleFile(article_file(), good);
  const std::string whole = ReadWholeFile(article_file());
  std::string noise(5000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);

  struct Case {
    const char* what;
    std::string content;
    int status;
  };
  const Case cases[] = {
      {"random bytes", noise, 30},
      {"an empty file", "", 30},
      {"a text file", "article_number,pack,mark\n1234,J,J\n", 30},
      // The header promises pages that are not there.
      {"a file cut in the middle of a page", whole.substr(0, whole.size() / 2 + 300), 2},
      {"a file cut inside its first page", whole.substr(0, 700), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBytes(article_file(), c.content));
    ExpectFileFailure("Error opening D36 file. Status = " + std::to_string(c.status));
    EXPECT_FALSE(std::filesystem::exists(dir_.Sub("D36PACK.TXT")));
  }
}

TEST_F(BadArticleFileTest, DatabasesOfAnotherShapeOrANewerFormatAreRefusedUnchanged) {
  struct Case {
    const char* what;
    std::string sql;  // run on a good file of three records
    int format_version = 1;
  };
  const Case cases[] = {
      {"no file_spec", "DROP TABLE file_spec"},
      {"no records", "DROP TABLE records"},
      {"records with other columns",
       "DROP TABLE records; CREATE TABLE records (key REAL PRIMARY KEY, data BLOB, note TEXT)"},
      {"a file_spec without its row", "DELETE FROM file_spec"},
      {"another application's database",
       "DROP TABLE records; DROP TABLE file_spec; CREATE TABLE customers (id, name)"},
      {"a newer format version", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteArticleFile(article_file(), NumberedArticles(3, 1), c.format_version);
    if (!c.sql.empty()) {
      ASSERT_EQ(RunSql(article_file(), c.sql), "");
    }
    ExpectFileFailure("Error opening D36 file. Status = 30");
  }
}

TEST_F(BadArticleFileTest, ADamagedRecordEndsTheWalkWithItsStatusKeepingTheLinesBeforeIt) {
  struct Case {
    const char* what;
    ArticleRow damaged;  // between the good articles 1 to 4 and 6 to 9
    int status = 2;
    int record_length = 111;                  // the file's, in its file_spec
    std::vector<double> kept = {1, 2, 3, 4};  // the lines before the damaged record
  };
  std::string bad_key = StoredArticle(5, true);
  PutBytes(bad_key, 4, DoubleBytes(55));
  const Case cases[] = {
      {"a record too short", {5, StoredArticle(5, true).substr(0, 100)}},
      {"a record too long", {5, StoredArticle(5, true) + "xx"}},
      {"a key column that disagrees with the record", {5, bad_key}},
      // Text sorts after every number: the last record.
      {"a key that is text", {5, StoredArticle(5, true)}, 2, 111, {1, 2, 3, 4, 6, 7, 8, 9}},
      // Every record as long as the file says, but that is not 111: the
      // file is no article file (28 for a shorter record, 22 for a longer).
      {"a record file of 100-byte records", {5, ""}, 28, 100, {}},
      {"a record file of 120-byte records", {5, ""}, 22, 120, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ArticleRow> rows;
    for (double n : {1, 2, 3, 4, 6, 7, 8, 9}) {
      std::string record = StoredArticle(n, true);
      record.resize(c.record_length, '\0');
      rows.push_back({n, record});
    }
    if (!c.damaged.data.empty()) rows.push_back(c.damaged);
    WriteArticleFile(article_file(), rows, 1, c.record_length);
    if (std::string(c.what) == "a key that is text") {
      ASSERT_EQ(RunSql(article_file(), "UPDATE records SET key = 'five' WHERE key = 5"), "");
    }
    std::string before = ReadWholeFile(article_file());
    Outcome out = Run();
    const std::string message = "Error reading D36 file. Status = " + std::to_string(c.status);
    EXPECT_EQ(out.row22, message);
    EXPECT_EQ(out.exit, ExitStatus::Code(2)) << out.stderr_text;
    EXPECT_TRUE(out.stderr_text.starts_with(message + ": DATA/D36_AART.XTR: ")) << out.stderr_text;
    EXPECT_EQ(ReadWholeFile(dir_.Sub("D36PACK.TXT")), PackListOf(c.kept));
    EXPECT_EQ(ReadWholeFile(article_file()), before);
  }
}

TEST_F(BadArticleFileTest, AStoredNumberTheWorkingFormCannotHoldIsRuntimeError205) {
  struct Case {
    const char* what;
    size_t offset;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"an infinite number", 12, inf},
      {"a negative infinite number", 101, -inf},
      {"a NaN", 36, std::numeric_limits<double>::quiet_NaN()},
      {"2^127", 75, std::ldexp(1.0, 127)},
      {"an article number of 2^130", 4, std::ldexp(1.0, 130)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ArticleRow> rows = NumberedArticles(4, 1);
    std::string bad = StoredArticle(5, true);
    PutBytes(bad, c.offset, DoubleBytes(c.value));
    rows.push_back({c.offset == 4 ? c.value : 5, bad});
    WriteArticleFile(article_file(), rows);
    std::string before = ReadWholeFile(article_file());
    Outcome out = Run();
    EXPECT_EQ(out.exit, ExitStatus::Code(205)) << out.stderr_text;
    EXPECT_NE(out.transcript.find("Runtime error 205"), std::string::npos);
    EXPECT_TRUE(out.stderr_text.starts_with("Runtime error 205: stored number "))
        << out.stderr_text;
    EXPECT_NE(out.stderr_text.find("does not fit the 6-byte real form"), std::string::npos);
    EXPECT_FALSE(out.alt_screen);
    EXPECT_EQ(ReadWholeFile(dir_.Sub("D36PACK.TXT")), PackListOf({1, 2, 3, 4}));
    EXPECT_EQ(ReadWholeFile(article_file()), before);
  }
}

TEST_F(BadArticleFileTest, DatesAndNumbersAtTheirExtremesAreWalkedAsAnyOther) {
  std::vector<ArticleRow> rows = NumberedArticles(3, 1);
  std::string extreme = StoredArticle(4, true);
  PutBytes(extreme, 20, std::string("\xFF\xFF\xFF\xFF", 4));  // day 255, month 255, year 65535
  PutBytes(extreme, 30, std::string("\xFF\x00\xFF\xFF", 4));  // day 255, month 0, year 65535
  PutBytes(extreme, 12, DoubleBytes(std::ldexp(0xFFFFFFFFFFp0, 87)));  // the largest that fits
  PutBytes(extreme, 36, DoubleBytes(std::ldexp(1.0, -1074)));          // the smallest double
  rows.push_back({4, extreme});
  WriteArticleFile(article_file(), rows);
  Outcome out = Run();
  EXPECT_EQ(out.exit, ExitStatus::Code(0)) << out.stderr_text;
  EXPECT_EQ(ReadWholeFile(dir_.Sub("D36PACK.TXT")), PackListOf({1, 2, 3, 4}));
}

TEST_F(BadArticleFileTest, FilesAndFoldersItMayNotReadAreRefusedUnchanged) {
  WriteArticleFile(article_file(), NumberedArticles(3, 1));
  std::string why;
  std::vector<std::string> argv = Unprivileged({kArpk01}, dir_.path(), why);
  if (argv.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    std::string path;
    mode_t mode;
  };
  const Case cases[] = {
      {"an article file without read permission", article_file(), 0200},
      {"an article file without any permission", article_file(), 0},
      {"a DATA folder without any permission", data(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
    ExpectFileFailure("Error opening D36 file. Status = 46", argv);
    EXPECT_FALSE(std::filesystem::exists(dir_.Sub("D36PACK.TXT")));
    chmod(c.path.c_str(), c.path == data() ? 0755 : 0644);
  }
  // The program only reads the file: one it may not write, in a folder it
  // may not write, is walked, and DATA stays as it was.
  const Case readable[] = {
      {"a read-only article file", article_file(), 0444},
      {"a DATA folder without write permission", data(), 0555},
      {"a DATA folder that may only be passed through", data(), 0100},
  };
  for (const Case& c : readable) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
    std::string before = FolderState(data());
    Outcome out = Run(argv);
    EXPECT_EQ(out.exit, ExitStatus::Code(0)) << out.stderr_text;
    EXPECT_EQ(FolderState(data()), before);
    std::filesystem::remove(dir_.Sub("D36PACK.TXT"));
    chmod(c.path.c_str(), c.path == data() ? 0755 : 0644);
  }
}

TEST_F(BadArticleFileTest, ADataThatIsAFileOrALinkToNowhereIsNoPlaceToCreateTheFile) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string message;
  };
  const std::string nowhere = dir_.Sub("nowhere");
  const Case cases[] = {
      {"DATA is a file",
       [&] {
         std::filesystem::remove_all(data());
         WriteBytes(data(), "not a folder");
       },
       "Error creating D36 file. Status = 12"},
      {"DATA is a link to nowhere",
       [&] {
         std::filesystem::remove_all(data());
         std::filesystem::create_symlink(nowhere, data());
       },
       "Error creating D36 file. Status = 12"},
      // Create never replaces anything, and never follows a link.
      {"the article file is a link to nowhere",
       [&] {
         std::filesystem::remove_all(data());
         std::filesystem::create_directory(data());
         std::filesystem::create_symlink(nowhere, article_file());
       },
       "Error creating D36 file. Status = 59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ExpectFileFailure(c.message);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
  }
}

}  // namespace
}  // namespace arpk::testing
