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
// of a duplicate across runs.
#include <algorithm>
#include <cstring>

#include "recman/field_codec.h"
#include "recordstore/store_status.h"
#include "tools/artfile/article_columns.h"
#include "tools/artfile/article_rows.h"
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"
#include "tools/artfile/value_text.h"

namespace arpk {
namespace {

struct KeyLine {
  double key;  // the stored article number
  int line;
  uint32_t index;  // of the record in the run
};

double StoredKey(const ArticleRecord& record) {
  double key;
  std::memcpy(&key, record.data() + kArticleNumberOffset, sizeof key);
  return key;
}

class Import {
 public:
  Import(const ArticleLocation& location, const std::string& csv_name, ByteSource& csv,
         size_t run_rows, std::ostream& err)
      : run_rows_(std::max<size_t>(run_rows, 1)),
        location_(location),
        csv_name_(csv_name),
        reader_(csv),
        err_(err),
        store_(location.store_dir, location.dos_name, location.shared_store) {}

  int Run(std::ostream& out);

 private:
  int ReadError(CsvResult result);
  int InputFault(InputError error) {
    return Fail(kArtfileBadInput, csv_name_ + ": " + Describe(error));
  }
  // Sorts the run, checks it for duplicates and inserts it.
  int InsertRun();
  // The fault of a duplicate article number on `line`; `earlier` is the
  // line that holds it too, or 0 when the file held it already.
  int Duplicate(double key, int line, int earlier);
  // Undoes what the import did to the article file and reports.
  int Fail(int exit_code, const std::string& message);
  // Has the store remove the file this import created (closed, empty);
  // "" or what went wrong.
  std::string RemoveCreatedFile();

  const size_t run_rows_;
  const ArticleLocation& location_;
  const std::string& csv_name_;
  CsvReader reader_;
  std::ostream& err_;
  ArticleStore store_;
  RowLayout layout_;
  std::vector<std::string_view> fields_;
  std::vector<ArticleRecord> run_records_;  // stored form, in the order read
  std::vector<KeyLine> run_;                // their keys, then sorted
  std::vector<KeyLine> inserted_;           // of the runs before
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

int Import::ReadError(CsvResult result) {
  if (result == CsvResult::kReadError) return Fail(kArtfileBadInput, "cannot read " + csv_name_);
  return InputFault(reader_.error());
}

int Import::Duplicate(double key, int line, int earlier) {
  std::string what = "duplicate article number ";
  std::optional<std::array<uint8_t, 6>> number = DoubleToReal(key);
  if (number) AppendRealText(*number, what);
  what += earlier > 0 ? " (also on line " + std::to_string(earlier) + ")"
                      : std::string(" (already in the file)");
  int field = 0;
  while (layout_.columns[field] != kArticleNumberColumn) ++field;
  return InputFault({line, field + 1, what, "article_number"});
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
  if (repeat) return Duplicate(repeat->key, repeat->line, first_of_repeat->line);

  for (const KeyLine& row : run_) {
    int16_t status = store_.Insert(run_records_[row.index]);
    if (status == kStatusDuplicateKey) {
      auto earlier = std::find_if(inserted_.begin(), inserted_.end(),
                                  [&](const KeyLine& k) { return k.key == row.key; });
      return Duplicate(row.key, row.line, earlier == inserted_.end() ? 0 : earlier->line);
    }
    if (status != 0) {
      return Fail(kArtfileFileFailed, "cannot insert the record of line " +
                                          std::to_string(row.line) + ": " +
                                          StatusText(status, store_));
    }
  }
  inserted_.insert(inserted_.end(), run_.begin(), run_.end());
  run_.clear();
  run_records_.clear();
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

  if (int failed = OpenArticleFile(store_, location_, {.create_when_missing = true}, err_, nullptr,
                                   &created_)) {
    if (std::string left = RemoveCreatedFile(); !left.empty())
      Report(err_, kArtfileFileFailed, left.substr(2));
    return failed;
  }
  open_ = true;
  int16_t status = store_.BeginTransaction();
  if (status != 0)
    return Fail(kArtfileFileFailed, "cannot begin a transaction: " + StatusText(status, store_));
  in_transaction_ = true;

  for (;;) {
    result = reader_.Next(fields_);
    if (result == CsvResult::kEnd) break;
    if (result != CsvResult::kRecord) return ReadError(result);
    ArticleRecord& record = run_records_.emplace_back();
    if (std::optional<InputError> error = FillRecord(layout_, fields_, record)) {
      error->line = reader_.record_line();
      return InputFault(*error);
    }
    RecordToStoredForm(record);
    run_.push_back({StoredKey(record), reader_.record_line(), static_cast<uint32_t>(run_.size())});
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
  if (status != 0) {
    return Report(err_, kArtfileFileFailed,
                  "cannot close " + location_.host_path + ": " + StatusText(status, store_));
  }
  out << "imported " << inserted_.size() << " records into " << location_.host_path << '\n';
  return kArtfileOk;
}

}  // namespace

int ImportCommand(const ArticleLocation& location, const std::string& csv_name, ByteSource& csv,
                  std::ostream& out, std::ostream& err, size_t run_rows) {
  Import import(location, csv_name, csv, run_rows, err);
  return import.Run(out);
}

}  // namespace arpk
