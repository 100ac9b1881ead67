// Article-file fixtures and files for the end-to-end tests; see
// article_fixtures.h.
#include "e2e/article_fixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "e2e/command_run.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

namespace fs = std::filesystem;

// Importing 300,000 records takes a second or two.
constexpr Duration kImportTimeout{120'000};

// artfile runs in `dir` and gets the article file's relative name, so DATA must exist there first
// and a relative `csv_path` would be looked up in `dir` too. A DATA folder that is already there
// is no error.
std::string Import(const std::string& dir, const std::string& csv_path, Duration timeout) {
  std::error_code ec;
  fs::create_directories(dir + "/DATA", ec);
  if (ec) return "cannot make " + dir + "/DATA: " + ec.message();
  CommandResult r =
      RunCommand({kArtfile, "--file", kArticleFile, "import", csv_path}, dir, {}, timeout);
  if (r.status != ExitStatus::Code(0)) return "artfile import failed: " + Describe(r);
  return "";
}

// An empty `error` means the article file in `dir` is ready to copy. The folder goes with the
// object, so the object must outlive the copying.
struct LargeFixture {
  TempDir dir;
  std::string error;

  LargeFixture() {
    std::string csv = "article_number,pack,mark\n";
    // The longest row, "300000,J,J\n", takes 11 bytes, so 14 for each leaves room for the header
    // and the string never has to grow.
    csv.reserve(static_cast<size_t>(kLargeCount) * 14);
    for (int i = 1; i <= kLargeCount; ++i) {
      csv += std::to_string(i);
      // LargePackList skips the same multiples of 7; the two must change together.
      csv += i % 7 == 0 ? ",N,J\n" : ",J,J\n";
    }
    if (!WriteBytes(dir.Sub("large.csv"), csv)) {
      error = "cannot write " + dir.Sub("large.csv");
      return;
    }
    error = Import(dir.path(), dir.Sub("large.csv"), kImportTimeout);
  }
};

}  // namespace

// Fields go in as they are, without quoting, so a comma in one would shift the columns after it.
std::string ArticleCsv(std::span<const Article> articles) {
  std::string csv = "article_number,pack,mark\n";
  for (const Article& a : articles) csv += a.number + "," + a.pack + "," + a.mark + "\n";
  return csv;
}

std::string MakeArticleFile(const std::string& dir, std::string_view csv) {
  TempDir scratch;  // the CSV stays out of the program's folder
  if (!WriteBytes(scratch.Sub("articles.csv"), csv)) return "cannot write the CSV file";
  return Import(dir, scratch.Sub("articles.csv"), kDefaultTimeout);
}

std::string CopyLargeArticleFile(const std::string& dir) {
  // Built on the first call and kept until the process ends. A failed build is kept as well: later
  // calls return the same error without another try.
  static LargeFixture fixture;
  if (!fixture.error.empty()) return fixture.error;
  std::error_code ec;
  fs::create_directories(dir + "/DATA", ec);
  // Each test gets a copy of its own, so what it does to the file does not reach the fixture. If
  // DATA could not be made, the copy fails in turn and sets `ec`.
  fs::copy_file(fixture.dir.Sub(kArticleFile), dir + "/" + kArticleFile,
                fs::copy_options::overwrite_existing, ec);
  if (ec) return "cannot copy the large article file: " + ec.message();
  return "";
}

// `lines` counts lines written, not articles: 7 lines are articles 1 to 6 and 8. Zero or less
// gives "".
std::string LargePackList(int lines) {
  std::string out;
  for (int i = 1; lines > 0; ++i) {
    if (i % 7 == 0) continue;
    out += PackLine(i);
    --lines;
  }
  return out;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file sets the fail bit on `bytes`, not on `in`, so it comes back as "" and not as
  // nothing.
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

bool WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only here, so the stream's state is tested after the close;
  // a failed open shows up there too.
  out.close();
  return static_cast<bool>(out);
}

std::unique_ptr<TerminalSession> StartArpk01(const std::string& dir, std::string& error,
                                             const std::map<std::string, std::string>& env) {
  return TerminalSession::Start(
      {.argv = {kArpk01}, .rows = 25, .columns = 80, .working_dir = dir, .env = env}, error);
}

// 42 becomes four blanks, "42" and CR LF. A number of more than six digits is written in full, not
// cut.
std::string PackLine(long number) {
  char line[32];
  std::snprintf(line, sizeof line, "%6ld\r\n", number);
  return line;
}

std::optional<ReadFailureRow> WaitForReadFailure(TerminalSession& term) {
  const std::regex failure("(Error reading D36 file\\. Status = (-?[0-9]+)) *");
  std::smatch m;
  // `m` points into this string, so it must live as long as the match is used and cannot be local
  // to the lambda.
  std::string row22;
  if (!term.WaitUntil([&] {
        row22 = term.RowText(22);
        // The cursor column counts from 1: a message ending in "Status = 2" is 34 characters long,
        // so the cursor must stand in column 35. The pattern leaves the row's trailing blanks out
        // of group 1, which gives that length.
        return std::regex_match(row22, m, failure) && term.CursorRow() == 22 &&
               term.CursorColumn() == static_cast<int>(m.length(1)) + 1;
      }))
    return std::nullopt;
  return ReadFailureRow{m[1], m[2]};
}

}  // namespace arpk::testing
