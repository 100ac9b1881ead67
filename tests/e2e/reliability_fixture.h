// Helpers for the end-to-end tests of what goes wrong: article files
// written straight with SQLite in the record store's layout (so a test can
// make any file, whole or damaged), the pack list a file should give, and
// running a program as an unprivileged user.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "e2e/article_fixtures.h"
#include "e2e/command_run.h"

namespace arpk::testing {

// One article record in its stored form: 111 bytes, the article number as
// a little-endian double at offset 4, both flags "J" when `flagged`, and
// the dates of a cleared record.
std::string StoredArticle(double number, bool flagged);

// Overwrites `size` bytes at `offset` of a stored record.
void PutBytes(std::string& record, size_t offset, const std::string& bytes);
// The 8 bytes of a little-endian double.
std::string DoubleBytes(double value);

struct ArticleRow {
  double key;
  std::string data;  // the stored record
};

// Article numbers 1 to `count`; every `every`th one flagged (0: none).
std::vector<ArticleRow> NumberedArticles(int count, int every);

// Removes the article file at `path` and the log and shared-memory files
// SQLite keeps beside it, where they are.
void RemoveArticleFile(const std::string& path);

// Writes a new article file at `path` (removing one there) holding `rows`,
// in the store's layout; `format_version` and `record_length` go into its
// file_spec row as given.
void WriteArticleFile(const std::string& path, const std::vector<ArticleRow>& rows,
                      int format_version = 1, int record_length = 111);

// Runs `sql` on the database at `path`; an empty string on success, else
// SQLite's message.
std::string RunSql(const std::string& path, const std::string& sql);

// The pack list the program writes for the flagged article numbers.
std::string PackListOf(const std::vector<double>& numbers);
// The flagged numbers of `rows`, in ascending order.
std::vector<double> FlaggedNumbers(const std::vector<ArticleRow>& rows);

// The whole content of a file; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) { return ReadBytes(path).value_or(""); }

// The names in a folder and, for each regular file, its size and content
// hash: what a test compares to show that nothing changed.
std::string FolderState(const std::string& path);

// `argv` to be run as the user nobody when the tests run as root (they
// run as themselves otherwise, where permissions hold anyway); the folder
// `dir` is opened up for that user. Empty with `why` set when it cannot
// be done.
std::vector<std::string> Unprivileged(const std::vector<std::string>& argv, const std::string& dir,
                                      std::string& why);

// Processes whose working folder lies in `dir` (none should outlive a test).
std::vector<pid_t> ProcessesIn(const std::string& dir);

class TerminalSession;

// Lets the programs in `term` (its process group) run in short slices
// (SIGCONT, about a millisecond, SIGSTOP), taking in their output between
// them, until `done` holds; then leaves them stopped (Resume goes on). So
// a walk that takes a fraction of a second lasts long enough for a test to
// act in its middle. False when the program ended or `timeout` ran out
// first.
bool RunSlowlyUntil(TerminalSession& term, const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(20'000));

void Resume(TerminalSession& term);

// The number the walk's counter on row `row` (20 or 21) shows, -1 for none.
int CounterOnScreen(const TerminalSession& term, int row);

}  // namespace arpk::testing
