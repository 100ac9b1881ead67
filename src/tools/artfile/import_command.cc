// artfile import: the records of a CSV file into the article file, all or
// nothing. The header is checked before the article file is touched; then
// every row goes in inside one transaction, which is ended only when the
// whole input has been read without a fault.
//
// Rows are converted to their stored form as they are read and put in key
// order (sorted_runs.h: runs sorted in memory, spilled to temporary data
// when the input is larger than one run, and merged), then inserted, so
// that the store's tree grows in key order instead of at random leaves,
// which is several times faster for a large file in no particular order.
// The memory this takes is bounded by the run, whatever the size of the
// input. Rows of one key come together in order of their lines: the
// duplicates inside the input are found there, and those of numbers the
// file holds already by the store.
//
// Values that are stored but worth a word (an article number that is not
// whole, a date number that is no calendar day) are warned of on standard
// error with their line, up to a limit.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/dos/status.h"
#include "record_manager/store_status.h"
#include "tools/artfile/article_columns.h"
#include "tools/artfile/article_rows.h"
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"
#include "tools/artfile/progress.h"
#include "tools/artfile/sorted_runs.h"
#include "tools/artfile/value_text.h"

namespace arpk {
namespace {

// How long an import waits for the file's write lock. Another import holds
// it for the whole of its transaction, seconds for a large one; the store
// itself waits only for a commit. A signal ends the wait at once (artfile
// keeps the default actions), before anything has been written.
constexpr std::chrono::seconds kWriteLockWait{60};
constexpr std::chrono::milliseconds kWriteLockRetry{20};

// A duplicate article number: the row that repeats it and the line that
// holds it first (0 when that is the file).
struct Repeat {
  int line = 0;
  int earlier = 0;
  std::string number;  // as written
};

constexpr size_t kMaxWarnings = 20;

// The input, counting the bytes it has handed out (for the progress line).
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(ByteSource& source) : source_(source) {}
  std::optional<size_t> Read(char* buffer, size_t capacity) override {
    std::optional<size_t> n = source_.Read(buffer, capacity);
    if (n) bytes_ += *n;
    return n;
  }
  uint64_t bytes() const { return bytes_; }

 private:
  ByteSource& source_;
  uint64_t bytes_ = 0;
};

class Import {
 public:
  Import(const ArticleLocation& location, const std::string& csv_name, ByteSource& csv,
         const ImportOptions& options, std::ostream& err)
      : location_(location),
        csv_name_(csv_name),
        input_(csv),
        reader_(input_),
        progress_(options.progress, err, "import", options.input_size),
        err_(progress_.err()),
        store_(location.store_dir, location.dos_name, location.shared_store),
        sorted_(options.run_rows, options.temp_folder) {}

  int Run(std::ostream& out);

 private:
  // Begins the import's transaction, waiting its turn while another
  // writer holds the file (status 85), for at most kWriteLockWait.
  int16_t BeginWhenFree();
  int ReadError(CsvResult result);
  int InputFault(InputError error) {
    return Fail(kArtfileBadInput, csv_name_ + ": " + Describe(error));
  }
  // Inserts the rows in key order. Of the duplicates, the one on the first
  // line that repeats a number inside the input is the fault; without
  // such, the first in key order that the file holds already.
  int InsertSorted();
  int Duplicate(const Repeat& repeat);
  // Reports the warnings of the row on `line`, up to the limit.
  void Warn(int line);
  // Undoes what the import did to the article file and reports.
  int Fail(int exit_code, const std::string& message);
  // Has the store remove the file this import created (closed, empty);
  // fails when it cannot.
  Status RemoveCreatedFile();
  // Removes the folder this import made for the file, when it is empty.
  void RemoveMadeFolder();

  const ArticleLocation& location_;
  const std::string& csv_name_;
  CountingSource input_;
  CsvReader reader_;
  ProgressLine progress_;
  std::ostream& err_;
  ArticleStore store_;
  SortedRuns sorted_;
  RowLayout layout_;
  int article_field_ = 0;  // counted from 1
  std::vector<std::string_view> fields_;
  ArticleRecord record_{};
  std::vector<InputError> warnings_;  // of the row just read
  size_t warned_ = 0;
  uint64_t rows_ = 0;
  uint64_t stored_ = 0;
  bool open_ = false;
  bool created_ = false;
  bool made_folder_ = false;
  bool in_transaction_ = false;
};

int Import::Fail(int exit_code, const std::string& message) {
  if (in_transaction_) store_.AbortTransaction();
  in_transaction_ = false;
  if (open_) store_.Close();
  open_ = false;
  Status removed = RemoveCreatedFile();
  RemoveMadeFolder();
  return Report(err_, exit_code, removed.ok() ? message : message + "; " + removed.message());
}

void Import::RemoveMadeFolder() {
  if (!made_folder_) return;
  made_folder_ = false;
  // Only an empty folder goes: one another program has put a file in
  // meanwhile stays.
  rmdir(std::filesystem::path(location_.host_path).parent_path().c_str());
}

Status Import::RemoveCreatedFile() {
  if (!created_) return Status::Ok();
  created_ = false;
  int16_t status = store_.RemoveCreated();
  if (status == 0) return Status::Ok();
  // Another program may have stored records in it meanwhile: the store
  // then says so, and the file is not called empty.
  if (std::string why = store_.FailureReason(); !why.empty())
    return Status::Error("the file it created stays: " + why);
  return Status::Error("the file it created is left empty: cannot remove " + location_.host_path +
                       ": " + StatusText(status, store_));
}

int16_t Import::BeginWhenFree() {
  const auto deadline = std::chrono::steady_clock::now() + kWriteLockWait;
  for (;;) {
    int16_t status = store_.BeginTransaction();
    if (status != kStatusFileLocked || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(kWriteLockRetry);
  }
}

int Import::ReadError(CsvResult result) {
  if (result == CsvResult::kReadError) return Fail(kArtfileBadInput, "cannot read " + csv_name_);
  return InputFault(reader_.error());
}

int Import::Duplicate(const Repeat& repeat) {
  std::string what = "duplicate article number " + repeat.number;
  what += repeat.earlier > 0 ? " (also on line " + std::to_string(repeat.earlier) + ")"
                             : std::string(" (already in the file)");
  return InputFault({repeat.line, article_field_, what, "article_number"});
}

void Import::Warn(int line) {
  for (InputError& warning : warnings_) {
    if (++warned_ <= kMaxWarnings) {
      warning.line = line;
      warning.what = "warning: " + warning.what;
      Report(err_, 0, csv_name_ + ": " + Describe(warning));
    }
  }
  warnings_.clear();
}

int Import::InsertSorted() {
  if (Status finished = sorted_.Finish(); !finished.ok())
    return Fail(kArtfileFileFailed, finished.message());
  progress_.SetStage("import, storing", rows_);
  std::optional<Repeat> repeat;   // inside the input
  std::optional<Repeat> in_file;  // of a number the file holds
  SortedRow row;
  double key = 0;
  int first_line = 0;  // of the key
  for (;;) {
    const StatusOr<SortedRuns::Next> next = sorted_.NextRow(row);
    if (!next.ok()) return Fail(kArtfileFileFailed, next.status().message());
    if (*next == SortedRuns::Next::kEnd) break;
    if (first_line > 0 && row.key == key) {
      if (!repeat || row.line < repeat->line)
        repeat = {row.line, first_line, std::string(row.number)};
      continue;
    }
    key = row.key;
    first_line = row.line;
    if (repeat || in_file) continue;  // the import fails: only the duplicates matter now
    std::memcpy(record_.data(), row.record, record_.size());
    int16_t status = store_.Insert(record_);
    if (status == kStatusDuplicateKey) {
      in_file = {row.line, 0, std::string(row.number)};
      continue;
    }
    if (status != 0) {
      return Fail(kArtfileFileFailed, "cannot insert the record of line " +
                                          std::to_string(row.line) + ": " +
                                          StatusText(status, store_));
    }
    ++stored_;
    progress_.Step(stored_, stored_);
  }
  if (repeat) return Duplicate(*repeat);
  if (in_file) return Duplicate(*in_file);
  return kArtfileOk;
}

int Import::Run(std::ostream& out) {
  CsvResult result = reader_.Next(fields_);
  if (result == CsvResult::kEnd) return Fail(kArtfileBadInput, csv_name_ + ": no header row");
  if (result != CsvResult::kRecord) return ReadError(result);
  if (std::optional<InputError> error = ReadHeader(fields_, layout_)) {
    error->line = reader_.record_line();
    return InputFault(*error);
  }
  while (layout_.columns[article_field_] != kArticleNumberColumn) ++article_field_;
  ++article_field_;

  if (int failed = OpenArticleFile(store_, location_,
                                   {.create_when_missing = true, .made_folder = &made_folder_},
                                   err_, nullptr, &created_)) {
    if (Status removed = RemoveCreatedFile(); !removed.ok())
      Report(err_, kArtfileFileFailed, removed.message());
    RemoveMadeFolder();
    return failed;
  }
  open_ = true;
  int16_t status = BeginWhenFree();
  if (status == kStatusFileLocked) {
    return Fail(kArtfileFileFailed, "cannot begin a transaction: " + StatusText(status) +
                                        ", still after " + std::to_string(kWriteLockWait.count()) +
                                        " s");
  }
  if (status != 0)
    return Fail(kArtfileFileFailed, "cannot begin a transaction: " + StatusText(status, store_));
  in_transaction_ = true;

  for (;;) {
    result = reader_.Next(fields_);
    if (result == CsvResult::kEnd) break;
    if (result != CsvResult::kRecord) return ReadError(result);
    if (std::optional<InputError> error = FillRecord(layout_, fields_, record_, &warnings_)) {
      error->line = reader_.record_line();
      return InputFault(*error);
    }
    if (!warnings_.empty()) Warn(reader_.record_line());
    ToStoredRecord(record_);
    if (Status added =
            sorted_.Add(record_, reader_.record_line(), TrimBlanks(fields_[article_field_ - 1]));
        !added.ok())
      return Fail(kArtfileFileFailed, added.message());
    progress_.Step(++rows_, input_.bytes());
  }
  if (int failed = InsertSorted()) return failed;

  status = store_.EndTransaction();
  if (status != 0)
    return Fail(kArtfileFileFailed, "cannot end the transaction: " + StatusText(status, store_));
  in_transaction_ = false;
  created_ = false;  // the file now holds what was imported: it stays
  made_folder_ = false;
  // Committed: the import is done, and says so before the close folds the
  // log into the file, which a signal may cut short without loss.
  progress_.End();
  if (warned_ > kMaxWarnings)
    Report(err_, 0, csv_name_ + ": " + CountOf(warned_ - kMaxWarnings, "more warning"));
  out << "imported " << CountOf(stored_, "record") << " into " << location_.host_path << '\n';
  out.flush();
  status = store_.Close();
  open_ = false;
  if (status != 0) {
    return Report(err_, kArtfileFileFailed,
                  "cannot close " + location_.host_path + ": " + StatusText(status, store_));
  }
  return kArtfileOk;
}

}  // namespace

int ImportCommand(const ArticleLocation& location, const std::string& csv_name, ByteSource& csv,
                  std::ostream& out, std::ostream& err, const ImportOptions& options) {
  Import import(location, csv_name, csv, options, err);
  return import.Run(out);
}

}  // namespace arpk
