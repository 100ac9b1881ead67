// Comma-separated values as artfile reads and writes them: records of
// fields separated by commas and ended by LF or CR LF (the last one may lack
// its line end); a field may be quoted with double quotes, and then holds
// commas, line ends and doubled quotes. Empty lines are skipped; a UTF-8 byte
// order mark at the very start is dropped.
//
// CsvReader reads from a ByteSource in large blocks and hands out each
// record's fields as views into its own buffer (quoted fields are unquoted
// in place), so reading a record allocates nothing once the buffer has
// grown to the longest record.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arpk {

// Where the bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes into `buffer`: the number read, 0 at the
  // end of the input, nothing after a read error.
  virtual std::optional<size_t> Read(char* buffer, size_t capacity) = 0;
};

class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  std::optional<size_t> Read(char* buffer, size_t capacity) override;

 private:
  std::istream& in_;
};

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  std::optional<size_t> Read(char* buffer, size_t capacity) override;

 private:
  std::string_view text_;
};

// A fault in the input: the line (counted from 1) and field (counted from
// 1; 0 when it concerns the whole line) where it lies, the column's name
// when it is known, and what is wrong.
struct InputError {
  int line = 0;
  int column = 0;
  std::string what;
  std::string column_name;
};

// "line 7, column 3 (num_12): not a number: \"abc\"".
std::string Describe(const InputError& error);

enum class [[nodiscard]] CsvResult{
    kRecord,     // a record was read
    kEnd,        // no more records
    kError,      // malformed input; see error()
    kReadError,  // the source failed
};

class CsvReader {
 public:
  static constexpr size_t kDefaultMaxRecordBytes = size_t{1} << 20;

  explicit CsvReader(ByteSource& source, size_t max_record_bytes = kDefaultMaxRecordBytes);

  // Reads the next record into `fields`; the views stay valid until the
  // next call. After kError or kReadError every further call repeats it.
  CsvResult Next(std::vector<std::string_view>& fields);

  // The line on which the record last read begins.
  int record_line() const { return record_line_; }
  const InputError& error() const { return error_; }

 private:
  // Outcome of checking the unread bytes for one whole record.
  enum class Scan { kComplete, kNeedMore, kError };
  Scan ScanRecord(size_t& content_end, size_t& consumed_end, int& newlines);
  void SplitFields(size_t content_end, std::vector<std::string_view>& fields);
  // Moves the unread bytes to the front and reads more; false at the end of
  // the input or on a read error (read_failed_ then set).
  bool Fill();
  // Records a malformed-input error at `line` and `column`; every later
  // Next repeats it. Fail also answers kError, for returning.
  void NoteError(int line, int column, std::string what);
  CsvResult Fail(int line, int column, std::string what);

  ByteSource& source_;
  const size_t max_record_bytes_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // first unread byte
  size_t end_ = 0;    // end of the bytes read
  bool at_eof_ = false;
  bool read_failed_ = false;
  bool started_ = false;  // the byte order mark has been looked for
  int line_ = 1;          // line of buffer_[begin_]
  int record_line_ = 0;
  std::optional<CsvResult> failed_;
  InputError error_;
};

// Appends `field` to `out`, quoted when it holds a comma, a quote or a
// line end.
void AppendCsvField(std::string& out, std::string_view field);

}  // namespace arpk
