// Reading and writing comma-separated values; see csv.h. A record is read
// in two passes over the buffer: the first checks its quoting and finds its
// end (asking for more input when the record runs past the bytes read), the
// second cuts it into fields and unquotes them in place.
#include "tools/artfile/csv.h"

#include <algorithm>
#include <cstring>

namespace arpk {
namespace {

// Reads CSV from a byte source through one growing buffer and quotes fields for writing. Next
// drives the reading: ScanRecord looks for the end of the record at begin_, Fill brings more bytes
// when it is not there yet, and SplitFields cuts the complete record up. Bytes from begin_ to end_
// are those not yet consumed. The field views point into the buffer, so they must be used or
// copied before Next is called again. Once an error is noted, Next keeps returning it.
constexpr size_t kBlockSize = size_t{1} << 20;

}  // namespace

// A short read at the end of the input sets failbit and eofbit but not badbit, so it still returns
// its bytes; the read after it returns 0, which Fill takes as the end.
std::optional<size_t> StreamSource::Read(char* buffer, size_t capacity) {
  in_.read(buffer, static_cast<std::streamsize>(capacity));
  if (in_.bad()) return std::nullopt;
  return static_cast<size_t>(in_.gcount());
}

std::optional<size_t> StringSource::Read(char* buffer, size_t capacity) {
  size_t n = std::min(capacity, text_.size());
  std::memcpy(buffer, text_.data(), n);
  text_.remove_prefix(n);
  return n;
}

// A column of 0 means the fault belongs to the whole record and is left out. Columns are field
// numbers counted from 1, not character positions.
std::string Describe(const InputError& error) {
  std::string text = "line " + std::to_string(error.line);
  if (error.column > 0) text += ", column " + std::to_string(error.column);
  if (!error.column_name.empty()) text += " (" + error.column_name + ")";
  return text + ": " + error.what;
}

CsvReader::CsvReader(ByteSource& source, size_t max_record_bytes)
    : source_(source), max_record_bytes_(max_record_bytes) {}

// Setting failed_ makes the error final: later calls to Next return it without reading on.
void CsvReader::NoteError(int line, int column, std::string what) {
  error_ = {line, column, std::move(what), {}};
  failed_ = CsvResult::kError;
}

CsvResult CsvReader::Fail(int line, int column, std::string what) {
  NoteError(line, column, std::move(what));
  return CsvResult::kError;
}

// False means that no bytes were added, either at the end of the input or on a failed read;
// read_failed_ tells the two apart.
bool CsvReader::Fill() {
  if (at_eof_) return false;
  if (begin_ > 0) {
    // Moves the unfinished record to the front so that the space of consumed records is used
    // again. This, like the resize below, invalidates views from earlier records.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // Leaves at least half a block free, so each read can ask for 512 KiB or more.
  if (buffer_.size() - end_ < kBlockSize / 2) buffer_.resize(buffer_.size() + kBlockSize);
  std::optional<size_t> n = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
  if (!n) {
    read_failed_ = true;
    return false;
  }
  if (*n == 0) {
    at_eof_ = true;
    return false;
  }
  end_ += *n;
  return true;
}

// Changes no bytes and starts at begin_ each time, so it can simply run again after Fill.
// content_end excludes the line ending and consumed_end includes it.
CsvReader::Scan CsvReader::ScanRecord(size_t& content_end, size_t& consumed_end, int& newlines) {
  enum State { kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted };
  State state = kFieldStart;
  int field = 1;
  int quote_line = 0;
  newlines = 0;
  const char* data = buffer_.data();
  for (size_t i = begin_; i < end_; ++i) {
    const char c = data[i];
    if (state == kQuoted) {
      if (c == '"') {
        state = kQuoteInQuoted;
      } else if (c == '\n') {
        ++newlines;
      }
      continue;
    }
    if (c == '\n' || c == '\r') {
      content_end = i;
      if (c == '\r') {
        // The line feed may be the first byte of the next read, so the answer has to wait. At the
        // end of the input a lone carriage return ends the record.
        if (i + 1 == end_ && !at_eof_) return Scan::kNeedMore;
        if (i + 1 < end_ && data[i + 1] != '\n') {
          NoteError(line_ + newlines, field, "carriage return without a line feed after it");
          return Scan::kError;
        }
        if (i + 1 < end_) ++i;
      }
      consumed_end = i + 1;
      if (data[i] == '\n') ++newlines;
      return Scan::kComplete;
    }
    switch (state) {
      case kFieldStart:
        if (c == '"') {
          state = kQuoted;
          // An unclosed quote swallows the rest of the input, so the error names the line where
          // the quote opened rather than the last one.
          quote_line = line_ + newlines;
        } else if (c == ',') {
          ++field;
        } else {
          state = kUnquoted;
        }
        break;
      case kUnquoted:
        if (c == ',') {
          ++field;
          state = kFieldStart;
        } else if (c == '"') {
          NoteError(line_ + newlines, field, "quote inside a field that does not begin with one");
          return Scan::kError;
        }
        break;
      case kQuoteInQuoted:
        if (c == '"') {
          state = kQuoted;  // a doubled quote stands for one
        } else if (c == ',') {
          ++field;
          state = kFieldStart;
        } else {
          NoteError(line_ + newlines, field, "text after the closing quote of a field");
          return Scan::kError;
        }
        break;
      case kQuoted:
        break;
    }
  }
  if (!at_eof_) return Scan::kNeedMore;
  if (state == kQuoted) {
    NoteError(quote_line, field, "quoted field not closed before the end of the input");
    return Scan::kError;
  }
  // The last record needs no line ending. A closing quote as the very last byte also ends here, in
  // state kQuoteInQuoted.
  content_end = consumed_end = end_;
  return Scan::kComplete;
}

// Relies on ScanRecord having accepted the record: the inner loop has no bounds check because a
// closing quote is known to exist. The bytes "a""b" become a"b, written from the place of the
// opening quote on.
void CsvReader::SplitFields(size_t content_end, std::vector<std::string_view>& fields) {
  fields.clear();
  char* data = buffer_.data();
  size_t i = begin_;
  for (;;) {
    if (i < content_end && data[i] == '"') {
      // Unquote in place: the text only gets shorter.
      size_t out = i;
      size_t start = out;
      ++i;
      for (;;) {
        if (data[i] == '"') {
          if (i + 1 < content_end && data[i + 1] == '"') {
            data[out++] = '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        data[out++] = data[i++];
      }
      fields.emplace_back(data + start, out - start);
    } else {
      size_t stop = i;  // fields are short: a plain loop beats a call to memchr
      while (stop < content_end && data[stop] != ',') ++stop;
      fields.emplace_back(data + i, stop - i);
      i = stop;
    }
    if (i >= content_end) break;
    ++i;  // the comma
    if (i == content_end) {
      fields.emplace_back();  // a trailing comma ends with an empty field
      break;
    }
  }
}

CsvResult CsvReader::Next(std::vector<std::string_view>& fields) {
  if (failed_) return *failed_;
  if (!started_) {
    // A source may deliver fewer than three bytes at a time, so this repeats until a byte order
    // mark can be recognised or the input ends.
    while (end_ - begin_ < 3 && Fill()) {
    }
    if (read_failed_) return *(failed_ = CsvResult::kReadError);
    started_ = true;
    if (end_ - begin_ >= 3 && std::memcmp(buffer_.data() + begin_, "\xEF\xBB\xBF", 3) == 0)
      begin_ += 3;
  }
  for (;;) {
    size_t content_end = 0, consumed_end = 0;
    int newlines = 0;
    Scan scan = begin_ == end_ && !at_eof_ ? Scan::kNeedMore
                                           : ScanRecord(content_end, consumed_end, newlines);
    if (scan == Scan::kError) return CsvResult::kError;
    if (scan == Scan::kNeedMore) {
      // Tested while the record is still unfinished and before more is read, which keeps an
      // unclosed quote from pulling the whole input into memory.
      if (end_ - begin_ > max_record_bytes_) {
        return Fail(line_, 0,
                    "record longer than " + std::to_string(max_record_bytes_) +
                        " bytes (a quote not closed?)");
      }
      // Reaching the end of the input is no error here: at_eof_ is now set, and the next scan
      // finishes or rejects what is left.
      if (!Fill() && read_failed_) return *(failed_ = CsvResult::kReadError);
      continue;
    }
    // Only possible at the end of the input, since an empty buffer before that asks for more.
    if (begin_ == end_) return CsvResult::kEnd;
    record_line_ = line_;
    const bool empty_line = content_end == begin_;
    if (!empty_line) SplitFields(content_end, fields);
    begin_ = consumed_end;
    line_ += newlines;
    if (!empty_line) return CsvResult::kRecord;
  }
}

// Quotes only where the reader needs it: a"b is written as "a""b", while plain text goes out
// unchanged.
void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace arpk
