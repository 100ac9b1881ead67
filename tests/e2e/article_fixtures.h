// Fixtures of arpk01's end-to-end tests: article files made by the built
// artfile from CSV text (one large file made once per test process and
// copied for each test that needs it), whole files read and written, and
// arpk01 started in an 80 x 25 terminal in a test's folder.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "e2e/terminal_session.h"

namespace arpk::testing {

inline constexpr char kArpk01[] = ARPK_BUILD_DIR "/arpk01";
inline constexpr char kArtfile[] = ARPK_BUILD_DIR "/artfile";

// The article file as the program names it, under the folder it runs in.
inline constexpr char kArticleFile[] = "DATA/D36_AART.XTR";

// One row of a CSV fixture: the article number and the two flags, as
// written in the file.
struct Article {
  std::string number;
  std::string pack;
  std::string mark;
};

// The CSV text of `articles`: the header "article_number,pack,mark", then
// one row each.
std::string ArticleCsv(std::span<const Article> articles);

// Makes DATA/D36_AART.XTR (and DATA) under `dir` with artfile from `csv`.
// Returns "" or what went wrong.
std::string MakeArticleFile(const std::string& dir, std::string_view csv);

// The large fixture: articles 1 to kLargeCount, every one flagged J and J
// except the multiples of 7 (PACK N). Copies it into `dir` as
// DATA/D36_AART.XTR; the first call in a process makes it. Returns "" or
// what went wrong.
inline constexpr int kLargeCount = 300'000;
std::string CopyLargeArticleFile(const std::string& dir);
// The pack list of the large fixture as far as its first `lines` lines.
std::string LargePackList(int lines);

// The bytes of a file; nothing when it cannot be read.
std::optional<std::string> ReadBytes(const std::string& path);
// Writes `bytes` as the whole file; false when it cannot.
bool WriteBytes(const std::string& path, std::string_view bytes);

// arpk01 in an 80 x 25 terminal in `dir`; null with `error` set when it
// could not be started.
std::unique_ptr<TerminalSession> StartArpk01(const std::string& dir, std::string& error,
                                             const std::map<std::string, std::string>& env = {});

// A read failure as row 22 shows it: "Error reading D36 file. Status = N".
struct ReadFailureRow {
  std::string message;  // the row's text, without the blanks after it
  std::string status;   // N as shown
};
// Waits until row 22 holds a read failure with the cursor right behind it
// (the frame is in); nothing when it did not come in time.
std::optional<ReadFailureRow> WaitForReadFailure(TerminalSession& term);

// The number right-aligned in six columns and CR LF: a pack-list line.
std::string PackLine(long number);

}  // namespace arpk::testing
