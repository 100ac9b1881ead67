// Helpers for the end-to-end tests of what goes wrong; see
// reliability_fixture.h.
#include "e2e/reliability_fixture.h"

#include <dirent.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "e2e/terminal_session.h"

namespace arpk::testing {
namespace {

// The record store's tables, as it makes them.
constexpr char kCreateFileSpec[] =
    "CREATE TABLE file_spec (format_version INTEGER NOT NULL, record_length INTEGER NOT NULL, "
    "page_size INTEGER NOT NULL, key_count INTEGER NOT NULL, file_flags INTEGER NOT NULL, "
    "key_position INTEGER NOT NULL, key_length INTEGER NOT NULL, key_flags INTEGER NOT NULL, "
    "key_type INTEGER NOT NULL, null_value INTEGER NOT NULL)";
// The key is the primary key of a table without rowid, so a second row with the same number fails
// at its insert, which Check then turns into an exception.
constexpr char kCreateRecords[] =
    "CREATE TABLE records (key REAL PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID";

// SQLITE_DONE counts as success because sqlite3_step returns it for a finished INSERT, while the
// exec and prepare calls return SQLITE_OK. Anything else throws with the connection's last
// message.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The setpriv arguments in Unprivileged spell this number out again, so both must change together
// or the folder's owner and the program's user differ.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

}  // namespace

std::string DoubleBytes(double value) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

// Overwrites in place: the record keeps its length as long as offset plus the bytes fit in it.
// Past that it would grow, and an offset beyond its end throws.
void PutBytes(std::string& record, size_t offset, const std::string& bytes) {
  record.replace(offset, bytes.size(), bytes);
}

// The number sits at offset 4, which the creation row gives as key position 5, counted from 1. The
// bytes at 85 to 88 are what FlaggedNumbers looks for.
std::string StoredArticle(double number, bool flagged) {
  std::string r(111, '\0');
  PutBytes(r, 4, DoubleBytes(number));
  // The explicit length is needed because the literal begins with zero bytes and would otherwise
  // give an empty string. The last two bytes are 0x076C, low byte first, which is 1900.
  PutBytes(r, 20, std::string("\0\0\x6C\x07", 4));  // date 0 of style S: year 1900
  if (flagged) {
    PutBytes(r, 85, "\x01J");
    PutBytes(r, 87, "\x01J");
  }
  return r;
}

// Numbers run from 1 to count, and each multiple of `every` is flagged: (10, 4) flags 4 and 8.
// With `every` at 0 none is, and the test before the modulo avoids a division by zero.
std::vector<ArticleRow> NumberedArticles(int count, int every) {
  std::vector<ArticleRow> rows;
  rows.reserve(count);
  for (int n = 1; n <= count; ++n) {
    rows.push_back({static_cast<double>(n), StoredArticle(n, every > 0 && n % every == 0)});
  }
  return rows;
}

// The log and index go too, so that a new file never meets those of an old one. Names that don't
// exist are no error.
void RemoveArticleFile(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// record_length goes only into the creation row and isn't compared with the rows, so a test can
// store a record shorter than the file states.
void WriteArticleFile(const std::string& path, const std::vector<ArticleRow>& rows,
                      int format_version, int record_length) {
  RemoveArticleFile(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot make " + path);
  // The journal mode comes before BEGIN because SQLite can't switch to WAL inside a transaction.
  // Tables and rows then go in with one commit.
  Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr), db, "begin");
  Check(sqlite3_exec(db, kCreateFileSpec, nullptr, nullptr, nullptr), db, "file_spec");
  Check(sqlite3_exec(db, kCreateRecords, nullptr, nullptr, nullptr), db, "records");
  std::string creation = "INSERT INTO file_spec VALUES (" + std::to_string(format_version) + ", " +
                         std::to_string(record_length) + ", 1024, 1, 0, 5, 8, 256, 2, 0)";
  Check(sqlite3_exec(db, creation.c_str(), nullptr, nullptr, nullptr), db, "creation row");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?1, ?2)", -1, &insert, nullptr), db,
        "prepare");
  for (const ArticleRow& row : rows) {
    sqlite3_bind_double(insert, 1, row.key);
    // SQLITE_STATIC makes no copy, which holds because the row outlives the step that reads it.
    sqlite3_bind_blob(insert, 2, row.data.data(), static_cast<int>(row.data.size()), SQLITE_STATIC);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  // The statement must go before the close, since sqlite3_close refuses while one is outstanding
  // and the log would stay.
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);  // the last connection: the log goes into the file
}

// Returns the error text, or an empty string on success. Without the create flag, a missing file
// is an error instead of a new empty database.
std::string RunSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string error;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
  } else {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      error = message ? message : "error";
      sqlite3_free(message);
    }
  }
  sqlite3_close(db);
  return error;
}

std::string PackListOf(const std::vector<double>& numbers) {
  std::string out;
  for (double n : numbers) out += PackLine(static_cast<long>(n));
  return out;
}

std::vector<double> FlaggedNumbers(const std::vector<ArticleRow>& rows) {
  std::vector<double> numbers;
  for (const ArticleRow& row : rows) {
    // The size test comes first so that all four bytes exist; a shorter record counts as
    // unflagged.
    if (row.data.size() > 88 && row.data.compare(85, 4, "\x01J\x01J") == 0)
      numbers.push_back(row.key);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Two states compare equal when paths, modes and regular files' contents do; owners, times and the
// folder's own mode are left out. Sorting removes the directory's arbitrary order.
std::string FolderState(const std::string& path) {
  std::vector<std::string> lines;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string line = it->path().string().substr(path.size());
    struct stat st;
    // lstat describes a link itself, so a link to a device is listed by its mode and never read.
    if (lstat(it->path().c_str(), &st) == 0) {
      line += " mode " + std::to_string(st.st_mode);
      if (S_ISREG(st.st_mode)) {
        std::string content = ReadWholeFile(it->path());
        line += " size " + std::to_string(content.size()) + " hash " +
                std::to_string(std::hash<std::string>{}(content));
      }
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Returns argv unchanged when not root, and an empty list with `why` set when nobody can't be
// used. Call it before taking permissions away or noting FolderState.
std::vector<std::string> Unprivileged(const std::vector<std::string>& argv, const std::string& dir,
                                      std::string& why) {
  if (geteuid() != 0) return argv;
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    why = "the tests run as root and /usr/bin/setpriv, to run the program as nobody, is missing";
    return {};
  }
  // Everything the test made belongs to nobody; the test then takes away
  // the permissions it wants missing.
  std::error_code ec;
  if (chown(dir.c_str(), kNobody, kNoGroup) != 0) {
    why = "cannot give the test folder to nobody: " + std::string(strerror(errno));
    return {};
  }
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // lchown changes a link's own owner, so the target, perhaps a device outside the folder, keeps
    // its owner.
    lchown(it->path().c_str(), kNobody, kNoGroup);
  }
  // The program itself must be reachable for nobody.
  CommandResult probe =
      RunCommand({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                  "/bin/sh", "-c", "test -x \"$0\"", argv[0]},
                 dir);
  if (probe.status != ExitStatus::Code(0)) {
    why = "the user nobody cannot run " + argv[0];
    return {};
  }
  std::vector<std::string> out = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups", "--"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

std::vector<pid_t> ProcessesIn(const std::string& dir) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = atoi(entry->d_name);
    // Names in /proc that aren't numbers give 0 from atoi and are passed over.
    if (pid <= 0) continue;
    char target[4096];
    std::string link = std::string("/proc/") + entry->d_name + "/cwd";
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::string_view(target).starts_with(dir)) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// Lets the program run about a millisecond per round and checks `done` while it is stopped. After
// true it is still stopped, so the caller must Resume it to let it go on.
bool RunSlowlyUntil(TerminalSession& term, const std::function<bool()>& done,
                    std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    Resume(term);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The negative pid signals the whole process group, as Resume does.
    kill(-term.pid(), SIGSTOP);
    term.Pump(std::chrono::milliseconds(5));
    // Checked before the exit, so a condition met by the program's last output still counts.
    if (done()) return true;
    if (term.WaitExit(std::chrono::milliseconds(0))) return false;
  }
  return false;
}

void Resume(TerminalSession& term) { kill(-term.pid(), SIGCONT); }

// Reads the six columns from 21, padded with blanks on the left: "   120" gives 120. A row too
// short or blank there gives -1.
int CounterOnScreen(const TerminalSession& term, int row) {
  std::string text = term.RowText(row);
  if (text.size() < 27) return -1;
  std::string digits = text.substr(21, 6);
  size_t first = digits.find_first_not_of(' ');
  if (first == std::string::npos) return -1;
  return std::atoi(digits.c_str() + first);
}

}  // namespace arpk::testing
