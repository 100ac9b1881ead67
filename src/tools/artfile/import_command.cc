// artfile import: the records of a CSV file into the article file, all or
// nothing. The header is checked before the article file is touched; then
// every row goes in inside one transaction, which is ended only when the
// whole input has been read without a fault.
//
// Rows are converted to their stored form as they are read and wait in a
// run of up to `run_rows` records; a full run (and the last) is sorted by key
// and then inserted, so that the store's tree grows in key order instead of
// at random leaves, which is several times faster for a large file in no
// particular order. Sorting also finds the duplicates inside a run; the
// keys already inserted are kept with their lines to name the earlier line
// of a duplicate across runs, and the article numbers of the run as written,
// to name a duplicate as the input has it.
//
// Values that are stored but worth a word (an article number that is not
// whole, a date number that is no calendar day) are warned of on standard
// error with their line, up to a limit.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "recman/field_codec.h"
#include "record_manager/store_status.h"
#include "tools/artfile/article_columns.h"
#include "tools/artfile/article_rows.h"
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"
#include "tools/artfile/progress.h"
#include "tools/artfile/value_text.h"

namespace arpk {
namespace {

// How long an import waits for the file's write lock. Another import holds
// it for the whole of its transaction, seconds for a large one; the store
// itself waits only for a commit. A signal ends the wait at once (artfile
// keeps the default actions), before anything has been written.
constexpr std::chrono::seconds kWriteLockWait{60};
constexpr std::chrono::milliseconds kWriteLockRetry{20};

struct KeyLine {
  double key;  // the stored article number
  int line;
  uint32_t index;  // of the record in the run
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

double StoredKey(const ArticleRecord& record) {
  double key;
  std::memcpy(&key, record.data() + kArticleNumberOffset, sizeof key);
  return key;
}

class Import {
 public:
  Import(const ArticleLocation& location, const std::string& csv_name, ByteSource& csv,
         const ImportOptions& options, std::ostream& err)
      : run_rows_(std::max<size_t>(options.run_rows, 1)),
        location_(location),
        csv_name_(csv_name),
        input_(csv),
        reader_(input_),
        progress_(options.progress, err, "import", options.input_size),
        err_(progress_.err()),
        store_(location.store_dir, location.dos_name, location.shared_store) {}

  int Run(std::ostream& out);

 private:
  // Begins the import's transaction, waiting its turn while another
  // writer holds the file (status 85), for at most kWriteLockWait.
  int16_t BeginWhenFree();
  int ReadError(CsvResult result);
  int InputFault(InputError error) {
    return Fail(kArtfileBadInput, csv_name_ + ": " + Describe(error));
  }
  // Sorts the run, checks it for duplicates and inserts it.
  int InsertRun();
  // The fault of a duplicate article number on `line`; `earlier` is the
  // line that holds it too, or 0 when the file held it already.
  int Duplicate(const KeyLine& row, int earlier);
  // Reports the warnings of the row on `line`, up to the limit.
  void Warn(int line);
  // Undoes what the import did to the article file and reports.
  int Fail(int exit_code, const std::string& message);
  // Has the store remove the file this import created (closed, empty);
  // "" or what went wrong.
  std::string RemoveCreatedFile();

  const size_t run_rows_;
  const ArticleLocation& location_;
  const std::string& csv_name_;
  CountingSource input_;
  CsvReader reader_;
  ProgressLine progress_;
  std::ostream& err_;
  ArticleStore store_;
  RowLayout layout_;
  int article_field_ = 0;  // counted from 1
  std::vector<std::string_view> fields_;
  std::vector<ArticleRecord> run_records_;  // stored form, in the order read
  std::vector<KeyLine> run_;                // their keys, then sorted
  std::string run_numbers_;                 // their article numbers as written, one after another
  std::vector<uint32_t> run_number_ends_;   // where each ends in run_numbers_
  std::vector<KeyLine> inserted_;           // of the runs before
  std::vector<InputError> warnings_;        // of the row just read
  size_t warned_ = 0;
  uint64_t rows_ = 0;
  bool open_ = false;
  bool created_ = false;
  bool in_transaction_ = false;
};

int Import::Fail(int exit_code, const std::string& message) {
  if (in_transaction_) store_.AbortTransaction();
  in_transaction_ = false;
  if (open_) store_.Close();
  open_ = false;
  return Report(err_, exit_code, message + RemoveCreatedFile());
}

std::string Import::RemoveCreatedFile() {
  if (!created_) return "";
  created_ = false;
  int16_t status = store_.RemoveCreated();
  if (status == 0) return "";
  return "; the file it created is left empty: cannot remove " + location_.host_path + ": " +
         StatusText(status, store_);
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

int Import::Duplicate(const KeyLine& row, int earlier) {
  const size_t begin = row.index == 0 ? 0 : run_number_ends_[row.index - 1];
  std::string what =
      "duplicate article number " + run_numbers_.substr(begin, run_number_ends_[row.index] - begin);
  what += earlier > 0 ? " (also on line " + std::to_string(earlier) + ")"
                      : std::string(" (already in the file)");
  return InputFault({row.line, article_field_, what, "article_number"});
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

int Import::InsertRun() {
  std::sort(run_.begin(), run_.end(), [](const KeyLine& a, const KeyLine& b) {
    return a.key < b.key || (a.key == b.key && a.line < b.line);
  });
  // Of the duplicates, the one on the first line that repeats a number.
  const KeyLine* repeat = nullptr;
  const KeyLine* first_of_repeat = nullptr;
  for (size_t i = 1, group = 0; i < run_.size(); ++i) {
    if (run_[i].key != run_[i - 1].key) {
      group = i;
    } else if (!repeat || run_[i].line < repeat->line) {
      repeat = &run_[i];
      first_of_repeat = &run_[group];
    }
  }
  if (repeat) return Duplicate(*repeat, first_of_repeat->line);

  progress_.SetWhat("import, storing");
  for (const KeyLine& row : run_) {
    int16_t status = store_.Insert(run_records_[row.index]);
    if (status == kStatusDuplicateKey) {
      auto earlier = std::find_if(inserted_.begin(), inserted_.end(),
                                  [&](const KeyLine& k) { return k.key == row.key; });
      return Duplicate(row, earlier == inserted_.end() ? 0 : earlier->line);
    }
    if (status != 0) {
      return Fail(kArtfileFileFailed, "cannot insert the record of line " +
                                          std::to_string(row.line) + ": " +
                                          StatusText(status, store_));
    }
    progress_.Step(rows_, input_.bytes());
  }
  progress_.SetWhat("import");
  inserted_.insert(inserted_.end(), run_.begin(), run_.end());
  run_.clear();
  run_records_.clear();
  run_numbers_.clear();
  run_number_ends_.clear();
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

  if (int failed = OpenArticleFile(store_, location_, {.create_when_missing = true}, err_, nullptr,
                                   &created_)) {
    if (std::string left = RemoveCreatedFile(); !left.empty())
      Report(err_, kArtfileFileFailed, left.substr(2));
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
    ArticleRecord& record = run_records_.emplace_back();
    if (std::optional<InputError> error = FillRecord(layout_, fields_, record, &warnings_)) {
      error->line = reader_.record_line();
      return InputFault(*error);
    }
    if (!warnings_.empty()) Warn(reader_.record_line());
    ToStoredRecord(record);
    run_.push_back({StoredKey(record), reader_.record_line(), static_cast<uint32_t>(run_.size())});
    run_numbers_ += TrimBlanks(fields_[article_field_ - 1]);
    run_number_ends_.push_back(static_cast<uint32_t>(run_numbers_.size()));
    progress_.Step(++rows_, input_.bytes());
    if (run_.size() == run_rows_) {
      if (int failed = InsertRun()) return failed;
    }
  }
  if (int failed = InsertRun()) return failed;

  status = store_.EndTransaction();
  if (status != 0)
    return Fail(kArtfileFileFailed, "cannot end the transaction: " + StatusText(status, store_));
  in_transaction_ = false;
  created_ = false;  // the file now holds what was imported: it stays
  status = store_.Close();
  open_ = false;
  progress_.End();
  if (warned_ > kMaxWarnings)
    Report(err_, 0, csv_name_ + ": " + CountOf(warned_ - kMaxWarnings, "more warning"));
  if (status != 0) {
    return Report(err_, kArtfileFileFailed,
                  "cannot close " + location_.host_path + ": " + StatusText(status, store_));
  }
  out << "imported " << CountOf(inserted_.size(), "record") << " into " << location_.host_path
      << '\n';
  return kArtfileOk;
}

}  // namespace

int ImportCommand(const ArticleLocation& location, const std::string& csv_name, ByteSource& csv,
                  std::ostream& out, std::ostream& err, const ImportOptions& options) {
  Import import(location, csv_name, csv, options, err);
  return import.Run(out);
}

}  // namespace arpk
