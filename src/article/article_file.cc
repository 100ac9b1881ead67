// The article file access layer and the creation of the article file; see
// article_file.h. Every call runs the same steps: the key text, the copy of
// the article number, the fields to their stored form, the request chosen
// by ActionCode, the outcome, the fields back to their working form.
#include "article/article_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "article/file_failure_text.h"
#include "field_codec/field_codec.h"
#include "field_codec/real48.h"
#include "platform/dos/program_end.h"
#include "recman/record_manager_call.h"
#include "record_manager/byte_order.h"
#include "record_manager/operations.h"
#include "record_manager/store_status.h"

namespace arpk {
namespace {

constexpr int kKeyBufferLength = 8;

// A text read as a decimal number as a whole ("-12", "001234", "12.5"); 0
// when it is not one ("12.3.4", "", "-").
double ReadDecimal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return 0;
  if (i < text.size() && text[i] == '.') {
    size_t fraction = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == fraction) return 0;
  }
  if (i != text.size()) return 0;
  std::string s(text[0] == '+' ? text.substr(1) : text);
  double value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

// KeyText follows the article number the record `r` holds now.
void SetKeyText(ArticleFile& a, const ArticleRecord& r) {
  a.KeyText.Follow(r.data() + kArticleNumberOffset);
}

// The actions that send a get (a read or a positioning by key).
bool IsGet(int16_t action) {
  switch (action) {
    case ActReadEqualLocked:
    case ActReadEqual:
    case ActReadNextLocked:
    case ActReadNext:
    case ActReadPreviousLocked:
    case ActStartAtKey:
      return true;
    default:
      return false;
  }
}

// The buffer in the stored form after a get that was sent the working
// form `working`: the record manager filled the first `filled` bytes (all
// of a record read, none after a failed get) and left the rest as the
// stored form of `working` would have stood there.
void ReadOutcome(ArticleRecord& r, const ArticleRecord& working, size_t filled) {
  if (filled == r.size()) return;
  ArticleRecord stored = working;
  RecordToStoredForm(stored);
  std::copy(stored.begin() + filled, stored.end(), r.begin() + filled);
}

std::string StatusText(StoreStatus status) { return std::to_string(status); }

// A stored number that the working form cannot hold is run-time error 205.
[[noreturn]] void ReportTooLarge(const CodecStatus& decoded) {
  char cause[96];
  std::snprintf(cause, sizeof cause, "stored number %.17g does not fit the 6-byte real form",
                decoded.value());
  RuntimeError(kRtFloatOverflow, cause);
}

// Row 22 without a wait, as the screen always had it; the failure is kept
// so that the program does not end as if the close had succeeded.
void ReportCloseFailure(ArticleFile& a) {
  ScreenBuffer& s = a.console.screen();
  std::string text = "Error closing D36 file. Status = " + StatusText(a.FileStatus);
  s.GotoXY(1, 22);
  s.Write(text);
  s.ClrEol();
  a.CloseFailure = FileFailureText(text, a.FileStatus, a.recman.MultiUser, a.current_dir);
}

void ReportMissingKey(ArticleFile& a) {
  ScreenBuffer& s = a.console.screen();
  s.GotoXY(1, 24);
  s.ClrEol();
  s.GotoXY(1, 24);
  s.WriteChar(0x07);
  s.Write("   Supplemental key missing in file : D36_AART");
  s.WriteLineEnd();
  a.console.WaitForKey();
}

void PrepareFileName(ArticleFile& a) {
  a.FileNameBuffer.fill(0);
  std::memcpy(a.FileNameBuffer.data(), kArticleFileName, std::strlen(kArticleFileName));
}

StoreStatus Send(ArticleFile& a, int16_t operation, std::span<uint8_t> key, int16_t key_number) {
  return RecordManagerCall(a.recman, operation, a.PositionBlock, a.Record, a.DataLength, key,
                           static_cast<int16_t>(key.size()), key_number);
}

// Creates the article file and opens it with mode kOpenNormal, or ends the program
// with the report of the step that failed. With `missing_at_open` (the
// open found no file) a create that finds the file there after all, made
// by another program in the meantime, opens that file instead; when there
// is still no file to open, the create's refusal is reported.
void CreateThenOpen(ArticleFile& a, bool missing_at_open) {
  FileDefinition definition = MakeFileDefinition();
  int16_t definition_length = kFileDefinitionLength;
  a.FileStatus =
      RecordManagerCall(a.recman, kOpCreate, a.PositionBlock, definition, definition_length,
                        a.FileNameBuffer, kFileNameBufferLength, a.OpenMode);
  const bool lost_race = missing_at_open && a.FileStatus == kStatusFileExists;
  if (a.FileStatus != kStatusOk && !lost_race)
    ReportFileFailure(a, "Error creating D36 file. Status = ");
  // The open after a create always uses mode kOpenNormal.
  a.FileStatus = Send(a, kOpOpen, a.FileNameBuffer, kOpenNormal);
  if (lost_race && a.FileStatus == kStatusFileNotFound) {
    a.FileStatus = kStatusFileExists;
    ReportFileFailure(a, "Error creating D36 file. Status = ");
  }
  if (a.FileStatus != kStatusOk) ReportFileFailure(a, "Error opening D36 file. Status = ");
}

void Open(ArticleFile& a, OpenMode open_mode) {
  a.FileNameBuffer.fill(0);
  a.Record.fill(0);
  a.PositionBlock.fill(0);
  PrepareFileName(a);
  a.DataLength = 0;
  a.OpenMode = open_mode;
  a.FileStatus = Send(a, kOpOpen, a.FileNameBuffer, a.OpenMode);
  if (a.FileStatus == kStatusFileNotFound) CreateThenOpen(a, true);
  if (a.FileStatus != kStatusOk) ReportFileFailure(a, "Error opening D36 file. Status = ");
}

}  // namespace

void ClearArticleRecord(ArticleFile& a) { a.Record.fill(0); }

void ReportFileFailure(ArticleFile& a, const char* message) {
  ScreenBuffer& s = a.console.screen();
  std::string text = message + StatusText(a.FileStatus);
  s.GotoXY(1, 22);
  s.Write(text);
  s.ClrEol();
  a.console.WaitForKey();
  s.WriteLineEnd();
  EndWithMessage(kExitFileFailed,
                 FileFailureText(text, a.FileStatus, a.recman.MultiUser, a.current_dir));
}

void CreateArticleFile(ArticleFile& a) { CreateThenOpen(a, false); }

void ArticleFileAccess(ArticleFile& a) {
  // The layer works on the bytes as they stand; a record a read left
  // pending is settled below where the working form is needed.
  const bool was_pending = a.Record.pending_;
  a.Record.pending_ = false;
  ArticleRecord& r = a.Record.bytes_;

  // Before the request.
  if (a.KeyFromText) {
    std::string_view six = std::string_view(a.KeyText.str()).substr(0, 6);
    auto real = DoubleToReal(ReadDecimal(FilterDigits(six)));
    std::array<uint8_t, 6> zero{};
    std::copy_n((real ? *real : zero).begin(), 6, r.begin() + kArticleNumberOffset);
    a.KeyFromText = false;
  }
  SetKeyText(a, r);
  std::copy_n(r.begin() + kArticleNumberOffset, 6, r.begin() + kArticleNumberCopyOffset);
  const int16_t action = a.ActionCode;
  // A get leaves the buffer to the record manager, which fills it or, when
  // the get fails, leaves it alone: the stored form is made only for what
  // it leaves (ReadOutcome), from the working form kept here (a pending
  // record's copy is settled only then). The steps above touch only the
  // article number and bytes no conversion touches.
  const bool get = IsGet(action);
  ArticleRecord working;
  if (get) {
    working = r;
  } else {
    if (was_pending) RestToWorkingForm(r);
    RecordToStoredForm(r);
  }
  a.KeyPath = static_cast<int16_t>(a.KeyNumber - 1);
  if (action != ActReadNextLocked && action != ActReadNext && action != ActReadPreviousLocked)
    a.StartPending = false;
  std::array<uint8_t, kKeyBufferLength> key{};
  if (a.KeyNumber == 1) {
    std::copy_n(r.begin() + kArticleNumberOffset, 8, key.begin());
    if (get) real48::EncodeNumberSlot(key.data());
  }
  a.DataLength = kArticleRecordLength;

  // The request.
  // A read that hands over fewer bytes than an article record did not read
  // an article record: the file holds records of another length.
  size_t filled = 0;  // the bytes of the buffer a get filled
  auto read = [&](int16_t operation) {
    a.FileStatus = Send(a, operation, key, a.KeyPath);
    if (get && a.FileStatus == kStatusOk)
      filled = std::clamp<int>(a.DataLength, 0, kArticleRecordLength);
    if (a.FileStatus == kStatusOk && a.DataLength != kArticleRecordLength)
      a.FileStatus = kStatusRecordLengthError;
  };
  switch (action) {
    case ActOpen:
      Open(a, kOpenNormal);
      break;
    case ActOpenReadOnly:
      Open(a, kOpenReadOnly);
      break;
    case ActCreate:
      a.Record.fill(0);
      PrepareFileName(a);
      a.OpenMode = 0;
      CreateArticleFile(a);
      break;
    case ActClose:
      a.FileStatus = Send(a, kOpClose, key, 0);
      if (a.FileStatus != kStatusOk) ReportCloseFailure(a);
      break;
    case ActReadEqualLocked:
      read(kOpGetEqual + kLockBias);
      break;
    case ActReadEqual:
      read(kOpGetEqual);
      break;
    case ActReadNextLocked:
      read(a.StartPending ? kOpGetFirst + kLockBias : kOpGetNext + kLockBias);
      a.StartPending = false;
      break;
    case ActReadNext:
      read(a.StartPending ? kOpGetFirst : kOpGetNext);
      a.StartPending = false;
      break;
    case ActReadPreviousLocked:
      read(a.StartPending ? kOpGetLast + kLockBias : kOpGetPrevious + kLockBias);
      a.StartPending = false;
      break;
    case ActInsert:
      std::fill_n(r.begin() + kUpdateCountOffset, 4, 0);
      a.FileStatus = Send(a, kOpInsert, key, 0);
      break;
    case ActUpdate: {
      uint32_t count = static_cast<uint32_t>(LoadLittleEndian<4>(r.data()));
      if (count != 0) ++count;
      StoreLittleEndian<4>(r.data(), count);
      a.FileStatus = Send(a, kOpUpdate, key, 0);
      break;
    }
    case ActDelete:
      a.FileStatus = Send(a, kOpDelete, key, 0);
      break;
    case ActStartAtKey:
      read(kOpGetLessThan);
      if (a.FileStatus != kStatusOk) a.StartPending = true;
      a.FileStatus = kStatusOk;
      break;
    case ActUnlock:
      read(kOpUnlock);
      break;
    case ActStartAtEnds:
      a.StartPending = true;
      a.FileStatus = kStatusOk;
      break;
    default:  // 4 and every value outside 1 to 16: no request
      break;
  }

  // After the request. Where a get left bytes of the buffer alone, they
  // are the working form's, settled now if the record was pending.
  if (get && was_pending && filled < r.size()) [[unlikely]] {
    RestToWorkingForm(working);
    std::copy(working.begin() + filled, working.end(), r.begin() + filled);
  }
  a.LastOk = a.FileStatus == kStatusOk;
  if (a.FileStatus == kStatusInvalidKeyNumber) ReportMissingKey(a);
  if (get) {
    // A read: the article number now, the rest when a caller looks, unless
    // a number is too large, which is reported now.
    ReadOutcome(r, working, filled);
    if (ArticleNumberToWorkingForm(r)) {
      a.Record.pending_ = true;
    } else if (CodecStatus decoded = RecordToWorkingForm(r); !decoded.ok()) {
      ReportTooLarge(decoded);
    }
  } else if (CodecStatus decoded = RecordToWorkingForm(r); !decoded.ok()) {
    ReportTooLarge(decoded);
  }
  SetKeyText(a, r);
  a.KeyFromText = false;
}

}  // namespace arpk
