// artfile import: the records of a CSV file into the article file, all or
// nothing. The header is checked before the article file is touched; then
// every row is inserted inside one transaction, which is ended only when
// the whole input has been read without a fault. A row is converted in a
// buffer reused from row to row; what the import keeps per row is the key
// and its line, to name the earlier line of a duplicate article number.
#include <cstring>
#include <filesystem>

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
  uint64_t key;  // the stored article number's bits
  int line;
};

uint64_t StoredKey(const ArticleRecord& record) {
  uint64_t key;
  std::memcpy(&key, record.data() + kArticleNumberOffset, sizeof key);
  return key;
}

// Removes a file this import made, with whatever the store left beside it.
void RemoveMadeFile(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path + suffix, ec);
}

class Import {
 public:
  Import(const ArticleLocation& location, const std::string& csv_name, ByteSource& csv,
         std::ostream& err)
      : location_(location),
        csv_name_(csv_name),
        reader_(csv),
        err_(err),
        store_(location.store_dir, location.dos_name) {}

  int Run(std::ostream& out);

 private:
  int ReadError(CsvResult result);
  int InputFault(InputError error) {
    return Fail(kArtfileBadInput, csv_name_ + ": " + Describe(error));
  }
  int Duplicate(const ArticleRecord& stored, const std::array<uint8_t, 6>& number);
  // Undoes what the import did to the article file and reports.
  int Fail(int exit_code, const std::string& message);

  const ArticleLocation& location_;
  const std::string& csv_name_;
  CsvReader reader_;
  std::ostream& err_;
  ArticleStore store_;
  RowLayout layout_;
  std::vector<std::string_view> fields_;
  std::vector<KeyLine> keys_;
  bool open_ = false;
  bool created_ = false;
  bool in_transaction_ = false;
};

int Import::Fail(int exit_code, const std::string& message) {
  if (in_transaction_) store_.AbortTransaction();
  in_transaction_ = false;
  if (open_) store_.Close();
  open_ = false;
  if (created_) RemoveMadeFile(location_.host_path);
  created_ = false;
  return Report(err_, exit_code, message);
}

int Import::ReadError(CsvResult result) {
  if (result == CsvResult::kReadError) return Fail(kArtfileBadInput, "cannot read " + csv_name_);
  return InputFault(reader_.error());
}

int Import::Duplicate(const ArticleRecord& stored, const std::array<uint8_t, 6>& number) {
  const uint64_t key = StoredKey(stored);
  std::string what = "duplicate article number ";
  AppendRealText(number, what);
  what += " (already in the file)";
  for (const KeyLine& earlier : keys_) {
    if (earlier.key == key) {
      what.resize(what.size() - std::strlen("(already in the file)"));
      what += "(also on line " + std::to_string(earlier.line) + ")";
      break;
    }
  }
  int field = 0;
  while (layout_.columns[field] != kArticleNumberColumn) ++field;
  return InputFault({reader_.record_line(), field + 1, what, "article_number"});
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
    if (created_) RemoveMadeFile(location_.host_path);
    return failed;
  }
  open_ = true;
  int16_t status = store_.BeginTransaction();
  if (status != 0)
    return Fail(kArtfileFileFailed, "cannot begin a transaction: " + StatusText(status));
  in_transaction_ = true;

  ArticleRecord record;
  std::array<uint8_t, 6> number;
  for (;;) {
    result = reader_.Next(fields_);
    if (result == CsvResult::kEnd) break;
    if (result != CsvResult::kRecord) return ReadError(result);
    if (std::optional<InputError> error = FillRecord(layout_, fields_, record)) {
      error->line = reader_.record_line();
      return InputFault(*error);
    }
    std::copy_n(record.begin() + kArticleNumberOffset, number.size(), number.begin());
    RecordToStoredForm(record);
    status = store_.Insert(record);
    if (status == kStatusDuplicateKey) return Duplicate(record, number);
    if (status != 0) {
      return Fail(kArtfileFileFailed, "cannot insert the record of line " +
                                          std::to_string(reader_.record_line()) + ": " +
                                          StatusText(status));
    }
    keys_.push_back({StoredKey(record), reader_.record_line()});
  }

  status = store_.EndTransaction();
  if (status != 0)
    return Fail(kArtfileFileFailed, "cannot end the transaction: " + StatusText(status));
  in_transaction_ = false;
  created_ = false;  // the file now holds what was imported: it stays
  status = store_.Close();
  open_ = false;
  if (status != 0) {
    return Report(err_, kArtfileFileFailed,
                  "cannot close " + location_.host_path + ": " + StatusText(status));
  }
  out << "imported " << keys_.size() << " records into " << location_.host_path << '\n';
  return kArtfileOk;
}

}  // namespace

int ImportCommand(const ArticleLocation& location, const std::string& csv_name, ByteSource& csv,
                  std::ostream& out, std::ostream& err) {
  Import import(location, csv_name, csv, err);
  return import.Run(out);
}

}  // namespace arpk
