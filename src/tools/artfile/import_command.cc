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
// A local file that does not exist yet is made under a hidden temporary
// name and filled there; it takes its real name only after the commit, in
// one step that never replaces anything, so that a killed import leaves no
// file behind that looks like the article file.
//
// On the shared store the records go in with one load (shared_article_load.h),
// begun once the input has been read and sorted: a missing file is made
// with all its records, and other workstations see no file until it holds
// every one; a file that exists takes them inside one transaction that
// holds its writer lock, its numbers read in key order alongside the
// sorted rows, which finds every duplicate of the file's without a round
// trip per row. A failed or cut-off import leaves the file as it was, or
// none.
//
// Values that are stored but worth a word (an article number that is not
// whole, a date number that is no calendar day, a flag other than J or N)
// are warned of on standard error with their line, up to a limit.
//
// A fault does not end the reading: every fault of the input is gathered
// (the rows' as they are read, the duplicates' once they are sorted) and
// reported in line order at the end, and then nothing is stored. After the
// first fault no row is inserted any more; the remaining numbers are only
// looked up, for duplicates of the file's. A check (--check) does the same
// with the file opened for reading alone, or none when there is no file.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "record_manager/store_status.h"
#include "status/status.h"
#include "tools/artfile/article_columns.h"
#include "tools/artfile/article_rows.h"
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"
#include "tools/artfile/input_errors.h"
#include "tools/artfile/progress.h"
#include "tools/artfile/record_transfer.h"
#include "tools/artfile/shared_article_load.h"
#include "tools/artfile/sorted_runs.h"
#include "tools/artfile/value_text.h"
#include "tools/artfile/write_turn.h"

namespace arpk {
namespace {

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
        sorted_(options.run_rows, options.temp_folder),
        check_(options.check),
        max_warnings_(options.check ? InputErrors::kMaxShown : kMaxWarnings) {}

  int Run(std::ostream& out);

 private:
  // Begins the import's transaction, waiting its turn while another
  // writer holds the file (write_turn.h); the store itself waits only for
  // a commit.
  static StoreStatus BeginWhenFree(ArticleStore& store) {
    return TakeWriteTurn([&] { return store.BeginTransaction(); });
  }
  // Why the import's transaction could not begin: still held by another
  // writer after the wait, or the store's answer with `why`.
  static std::string BeginFault(StoreStatus status, const std::string& why);
  // Opens the file (creating it when missing) and begins the import's
  // transaction on it.
  int OpenForWriting();
  // Makes a missing local file under its temporary name and opens it; 0
  // with `unplaced_` unset when another program made the file meanwhile
  // or the store refused (the ordinary create then tells).
  int CreateUnplaced();
  // Gives the filled file its real name after the commit; when another
  // program made the file meanwhile, imports into that one instead.
  int Place();
  int ImportIntoTheirs();
  // Begins the load of a new shared file; the load into it instead when
  // another workstation has made it meanwhile.
  int BeginLoad();
  // Begins the load into the existing shared file, waiting its turn while
  // another writer holds it, as BeginWhenFree does.
  int BeginLoadInto();
  // Stores one record, into the load or the open file.
  StoreStatus Store();
  std::string StoreFault(StoreStatus status) const {
    return loading_ ? StatusText(status, load_.FailureReason()) : StatusText(status, store_);
  }
  int ReadError(CsvResult result);
  // Opens the file for a check, for reading alone; no file is no fault.
  int OpenForCheck();
  // Inserts the rows in key order while the input is without fault, and
  // gathers every duplicate: each row that repeats a number of the input,
  // and the first row of each number the file holds already.
  int InsertSorted();
  void Duplicate(int line, std::string_view number, int earlier);
  // Ends the import on a failed look-up of the number of line `line`.
  int LookupFailed(int line, StoreStatus status) {
    return Fail(kArtfileFileFailed, "cannot look up the article number of line " +
                                        std::to_string(line) + ": " + StoreFault(status));
  }
  // Reports the gathered faults and ends the import: nothing is stored.
  int Refuse();
  // Reports the warnings of the row on `line`, up to the limit, and at the
  // end how many more there were.
  void Warn(int line);
  void ReportMoreWarnings() {
    if (warned_ > max_warnings_)
      Report(err_, 0, csv_name_ + ": " + CountOf(warned_ - max_warnings_, "more warning"));
  }
  // The end of a check without fault: closes the file and says so.
  int CheckPassed(std::ostream& out);
  // Commits the load and reports.
  int EndLoad(std::ostream& out);
  // Reports the import's end.
  int Done(std::ostream& out);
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
  SharedArticleLoad load_;
  bool loading_ = false;  // the records go into load_
  SortedRuns sorted_;
  RowLayout layout_;
  int article_field_ = 0;  // counted from 1
  std::vector<std::string_view> fields_;
  ArticleRecord record_{};
  std::vector<InputError> warnings_;  // of the row just read
  InputErrors errors_;
  const bool check_;
  const size_t max_warnings_;
  size_t warned_ = 0;
  uint64_t rows_ = 0;
  uint64_t stored_ = 0;
  bool open_ = false;
  bool created_ = false;
  bool unplaced_ = false;  // open under its temporary name, not yet placed
  bool made_folder_ = false;
  bool in_transaction_ = false;
  bool shared_missing_ = false;   // when the import began
  bool shared_existing_ = false;  // the load goes into the existing file
};

int Import::Fail(int exit_code, const std::string& message) {
  if (loading_) load_.Drop();  // the server rolls it back: nothing stays
  loading_ = false;
  // Undoing after a failure already reported: what the abort and the close
  // answer changes nothing of it, and the file is removed next.
  if (in_transaction_) (void)store_.AbortTransaction();
  in_transaction_ = false;
  if (open_) (void)store_.Close();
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
  StoreStatus status = store_.RemoveCreated();
  if (status == kStatusOk) return Status::Ok();
  // Another program may have stored records in it meanwhile: the store
  // then says so, and the file is not called empty.
  if (std::string why = store_.FailureReason(); !why.empty())
    return Status::Error("the file it created stays: " + why);
  return Status::Error("the file it created is left empty: cannot remove " + location_.host_path +
                       ": " + StatusText(status, store_));
}

std::string Import::BeginFault(StoreStatus status, const std::string& why) {
  if (status == kStatusFileLocked) {
    return "cannot begin a transaction: " + StatusText(status) + ", still after " +
           std::to_string(kWriteTurnWait.count()) + " s";
  }
  return "cannot begin a transaction: " + StatusText(status, why);
}

int Import::CreateUnplaced() {
  if (int failed = MakeArticleFolder(location_, err_, &made_folder_)) return failed;
  if (store_.CreateUnplaced() != kStatusOk) return kArtfileOk;
  open_ = unplaced_ = true;
  return kArtfileOk;
}

int Import::Place() {
  StoreStatus status = store_.PlaceCreated();
  if (status == kStatusFileExists) return ImportIntoTheirs();
  open_ = unplaced_ = false;  // closed
  if (status != kStatusOk)
    return Fail(kArtfileFileFailed, "cannot put " + location_.host_path + " in place: " +
                                        StatusText(status, store_) + "; nothing was imported");
  return kArtfileOk;
}

int Import::ImportIntoTheirs() {
  ArticleStore theirs(location_.store_dir, location_.dos_name);
  if (int failed = OpenArticleFile(theirs, location_, {}, err_))
    return Fail(failed, "nothing was imported");
  StoreStatus status = BeginWhenFree(theirs);
  if (status != kStatusOk) {
    (void)theirs.Close();  // nothing written: the failure to begin is the report
    return Fail(kArtfileFileFailed, "cannot begin a transaction: " + StatusText(status, theirs));
  }
  // A number the other program's file holds already is a duplicate, told
  // by its number alone, as the line it came from is no longer known.
  const TransferOutcome moved = TransferRecords(store_, theirs, InputErrors::kMaxShown);
  if (moved.status != kStatusOk || moved.duplicates != 0) {
    // Undoes the moved records; the failure reported is the move's.
    (void)theirs.AbortTransaction();
    (void)theirs.Close();
    if (moved.read_failed)
      return Fail(kArtfileFileFailed,
                  "cannot read the records imported: " + StatusText(moved.status, store_));
    if (moved.status != kStatusOk)
      return Fail(kArtfileFileFailed, "cannot insert into " + location_.host_path + ": " +
                                          StatusText(moved.status, theirs) +
                                          "; nothing was imported");
    for (const std::string& number : moved.shown)
      Report(err_, 0,
             csv_name_ + ": duplicate article number " + number + " (already in the file)");
    const std::string shown = moved.duplicates > moved.shown.size()
                                  ? " (the first " + std::to_string(moved.shown.size()) + " shown)"
                                  : "";
    return Fail(kArtfileBadInput, csv_name_ + ": " + CountOf(moved.duplicates, "error") + shown +
                                      ": nothing was imported (another program made " +
                                      location_.host_path + " meanwhile, with these numbers)");
  }
  status = theirs.EndTransaction();
  if (status != kStatusOk) {
    (void)theirs.Close();  // the failed end is the report
    return Fail(kArtfileFileFailed, "cannot end the transaction: " + StatusText(status, theirs));
  }
  // The unplaced file goes; its records are in theirs now, so its close
  // decides nothing.
  (void)store_.Close();
  open_ = unplaced_ = false;
  status = theirs.Close();
  if (status != kStatusOk)
    return Report(err_, kArtfileFileFailed,
                  "cannot close " + location_.host_path + ": " + StatusText(status, theirs));
  return kArtfileOk;
}

int Import::OpenForWriting() {
  bool missing = false;
  if (int failed = OpenArticleFile(store_, location_, {.missing = &missing}, err_)) return failed;
  open_ = !missing;
  if (missing) {
    if (int failed = CreateUnplaced()) return failed;
  }
  if (!open_) {
    if (int failed = OpenArticleFile(store_, location_,
                                     {.create_when_missing = true, .made_folder = &made_folder_},
                                     err_, nullptr, &created_)) {
      if (Status removed = RemoveCreatedFile(); !removed.ok())
        Report(err_, kArtfileFileFailed, removed.message());
      RemoveMadeFolder();
      return failed;
    }
    open_ = true;
  }
  StoreStatus status = BeginWhenFree(store_);
  if (status != kStatusOk)
    return Fail(kArtfileFileFailed, BeginFault(status, store_.FailureReason()));
  in_transaction_ = true;
  return kArtfileOk;
}

int Import::BeginLoad() {
  StoreStatus status = load_.Begin(location_);
  if (status == kStatusFileExists) {
    shared_existing_ = true;
    return BeginLoadInto();
  }
  if (status != kStatusOk)
    return Fail(kArtfileFileFailed, "cannot create " + location_.host_path + ": " +
                                        StatusText(status, load_.FailureReason()));
  loading_ = true;
  return kArtfileOk;
}

int Import::BeginLoadInto() {
  StoreStatus status = load_.BeginInto(location_);
  if (status != kStatusOk)
    return Fail(kArtfileFileFailed, BeginFault(status, load_.FailureReason()));
  loading_ = true;
  return kArtfileOk;
}

StoreStatus Import::Store() { return loading_ ? load_.Add(record_) : store_.Insert(record_); }

int Import::ReadError(CsvResult result) {
  if (result == CsvResult::kReadError) return Fail(kArtfileBadInput, "cannot read " + csv_name_);
  return Fail(kArtfileBadInput, csv_name_ + ": " + Describe(reader_.error()));
}

void Import::Duplicate(int line, std::string_view number, int earlier) {
  std::string what = "duplicate article number " + std::string(number);
  what += earlier > 0 ? " (also on line " + std::to_string(earlier) + ")"
                      : std::string(" (already in the file)");
  errors_.Add({line, article_field_, what, "article_number"});
}

int Import::Refuse() {
  const std::vector<InputError> shown = errors_.InLineOrder();
  const bool unknown_column = std::any_of(shown.begin(), shown.end(), [](const InputError& e) {
    return e.what.starts_with("unknown column");
  });
  const std::string name = csv_name_ + ": ";
  if (errors_.count() == 1 && !unknown_column)
    return Fail(kArtfileBadInput, name + Describe(shown[0]));
  for (const InputError& error : shown) Report(err_, 0, name + Describe(error));
  if (unknown_column) Report(err_, 0, name + "the columns are " + ColumnNameList());
  std::string summary = errors_.MoreText();
  if (!summary.empty()) summary += "; ";
  summary += CountOf(errors_.count(), "error") +
             (check_ ? ": the file would not load" : ": nothing was imported");
  return Fail(kArtfileBadInput, name + summary);
}

int Import::OpenForCheck() {
  bool missing = false;  // then no number is taken yet
  if (int failed =
          OpenArticleFile(store_, location_, {.read_only = true, .missing = &missing}, err_))
    return failed;
  open_ = !missing;
  return kArtfileOk;
}

void Import::Warn(int line) {
  for (InputError& warning : warnings_) {
    if (++warned_ <= max_warnings_) {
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
  progress_.SetStage(check_ ? "import --check, sorting" : "import, storing", rows_);
  // A missing shared file is made by the load, begun only for an input
  // without fault.
  if (shared_missing_ && !check_ && errors_.empty()) {
    if (int failed = BeginLoad()) return failed;
  } else if (shared_existing_ && !check_) {
    // The load into an existing file also finds the duplicates of an input
    // with faults.
    if (int failed = BeginLoadInto()) return failed;
  }
  SortedRow row;
  double key = 0;
  int first_line = 0;  // of the key
  for (;;) {
    const StatusOr<SortedRuns::Next> next = sorted_.NextRow(row);
    if (!next.ok()) return Fail(kArtfileFileFailed, next.status().message());
    if (*next == SortedRuns::Next::kEnd) break;
    if (first_line > 0 && row.key == key) {
      Duplicate(row.line, row.number, first_line);
      continue;
    }
    key = row.key;
    first_line = row.line;
    std::memcpy(record_.data(), row.record, record_.size());
    if (loading_ && shared_existing_) {
      bool held = false;
      if (const StoreStatus status = load_.Holds(record_, held); status != kStatusOk)
        return LookupFailed(row.line, status);
      if (held) {
        Duplicate(row.line, row.number, 0);
        continue;
      }
      if (!errors_.empty()) continue;  // nothing is stored now
    } else if (check_ || !errors_.empty()) {
      // Nothing is stored now: only whether the file holds the number.
      if (!open_) continue;
      const StoreStatus status = store_.GetEqual(record_);
      if (status == kStatusOk) {
        Duplicate(row.line, row.number, 0);
      } else if (status != kStatusKeyNotFound) {
        return LookupFailed(row.line, status);
      }
      continue;
    }
    StoreStatus status = Store();
    if (status == kStatusDuplicateKey && !loading_) {
      Duplicate(row.line, row.number, 0);
      continue;
    }
    if (status != kStatusOk) {
      return Fail(kArtfileFileFailed, "cannot insert the record of line " +
                                          std::to_string(row.line) + ": " + StoreFault(status));
    }
    ++stored_;
    progress_.Step(stored_, stored_);
  }
  return kArtfileOk;
}

int Import::Run(std::ostream& out) {
  CsvResult result = reader_.Next(fields_);
  if (result == CsvResult::kEnd) return Fail(kArtfileBadInput, csv_name_ + ": no header row");
  if (result != CsvResult::kRecord) return ReadError(result);
  for (InputError& error : ReadHeader(fields_, layout_)) {
    error.line = reader_.record_line();
    errors_.Add(std::move(error));
  }
  if (!errors_.empty()) return Refuse();
  while (layout_.columns[article_field_] != kArticleNumberColumn) ++article_field_;
  ++article_field_;

  if (check_) {
    if (int failed = OpenForCheck()) return failed;
  } else {
    if (!location_.shared_store.empty()) {
      // A shared file that is missing is made by the load, after the input.
      // Looked for through a store of its own, whose connection has gone
      // before the load makes one: a role allowed one connection imports.
      // One that exists takes the load too, once its records are checked
      // to be articles.
      ArticleStore probe(location_.store_dir, location_.dos_name, location_.shared_store);
      if (int failed = OpenArticleFile(probe, location_, {.missing = &shared_missing_}, err_))
        return failed;
      // The probe changes nothing: its close has nothing to lose.
      if (!shared_missing_) (void)probe.Close();
      shared_existing_ = !shared_missing_;
    } else {
      if (int failed = OpenForWriting()) return failed;
    }
  }

  for (;;) {
    result = reader_.Next(fields_);
    if (result == CsvResult::kEnd) break;
    if (result == CsvResult::kError) {  // the rest of the input cannot be cut into rows
      errors_.Add(reader_.error());
      break;
    }
    if (result != CsvResult::kRecord) return ReadError(result);
    std::vector<InputError> faults = FillRecord(layout_, fields_, record_, &warnings_);
    if (!warnings_.empty()) Warn(reader_.record_line());
    if (!faults.empty()) {
      for (InputError& fault : faults) {
        fault.line = reader_.record_line();
        errors_.Add(std::move(fault));
      }
      progress_.Step(++rows_, input_.bytes());
      continue;
    }
    ToStoredRecord(record_);
    if (Status added =
            sorted_.Add(record_, reader_.record_line(), TrimBlanks(fields_[article_field_ - 1]));
        !added.ok())
      return Fail(kArtfileFileFailed, added.message());
    progress_.Step(++rows_, input_.bytes());
  }
  if (int failed = InsertSorted()) return failed;
  if (!errors_.empty()) return Refuse();
  if (check_) return CheckPassed(out);

  if (loading_) return EndLoad(out);
  StoreStatus status = store_.EndTransaction();
  if (status != kStatusOk)
    return Fail(kArtfileFileFailed, "cannot end the transaction: " + StatusText(status, store_));
  in_transaction_ = false;
  if (unplaced_) {
    // Placed complete, or not at all: the import is done once it is.
    if (int failed = Place()) return failed;
    made_folder_ = false;
    progress_.End();
    return Done(out);
  }
  created_ = false;  // the file now holds what was imported: it stays
  made_folder_ = false;
  // Committed: the import is done, and says so before the close folds the
  // log into the file, which a signal may cut short without loss.
  progress_.End();
  Done(out);
  out.flush();
  status = store_.Close();
  open_ = false;
  if (status != kStatusOk) {
    return Report(err_, kArtfileFileFailed,
                  "cannot close " + location_.host_path + ": " + StatusText(status, store_));
  }
  return kArtfileOk;
}

int Import::EndLoad(std::ostream& out) {
  StoreStatus status = load_.Commit();
  if (status != kStatusOk)
    return Fail(kArtfileFileFailed, "cannot end the transaction: " + StoreFault(status));
  loading_ = false;
  progress_.End();
  return Done(out);
}

int Import::Done(std::ostream& out) {
  ReportMoreWarnings();
  out << "imported " << CountOf(stored_, "record") << " into " << location_.host_path << '\n';
  return kArtfileOk;
}

int Import::CheckPassed(std::ostream& out) {
  StoreStatus status = kStatusOk;
  if (open_) status = store_.Close();
  open_ = false;
  progress_.End();
  ReportMoreWarnings();
  if (status != kStatusOk) {
    return Report(err_, kArtfileFileFailed,
                  "cannot close " + location_.host_path + ": " + StatusText(status, store_));
  }
  out << csv_name_ << ": no errors; import would store " << CountOf(rows_, "record") << " in "
      << location_.host_path << '\n';
  return kArtfileOk;
}

}  // namespace

int ImportCommand(const ArticleLocation& location, const std::string& csv_name, ByteSource& csv,
                  std::ostream& out, std::ostream& err, const ImportOptions& options) {
  Import import(location, csv_name, csv, options, err);
  return import.Run(out);
}

}  // namespace arpk
