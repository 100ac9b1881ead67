// The article file access layer and the creation of the article file; see
// article_file.h. Every call runs the same steps: the key text, the copy of
// the article number, the fields to their stored form, the request chosen
// by ActionCode, the outcome, the fields back to their working form.
#include "article/article_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "article/file_failure_text.h"
#include "driver/program.h"
#include "platform/program_end.h"
#include "recman/field_codec.h"
#include "recman/real48.h"
#include "recman/record_manager_call.h"
#include "recordstore/record_store.h"
#include "recordstore/store_status.h"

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

// KeyText follows the article number the record holds now.
void SetKeyText(ArticleFile& a) { a.KeyText.Follow(a.Record.data() + kArticleNumberOffset); }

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

std::string StatusText(int16_t status) { return std::to_string(status); }

void ReportCloseFailure(Program& p) {
  ScreenBuffer& s = p.console.screen();
  s.GotoXY(1, 22);
  s.Write("Error closing D36 file. Status = " + StatusText(p.article.FileStatus));
  s.ClrEol();
}

void ReportMissingKey(Program& p) {
  ScreenBuffer& s = p.console.screen();
  s.GotoXY(1, 24);
  s.ClrEol();
  s.GotoXY(1, 24);
  s.WriteChar(0x07);
  s.Write("   Supplemental key missing in file : D36_AART");
  s.WriteLineEnd();
  p.console.WaitForKey();
}

void PrepareFileName(ArticleFile& a) {
  a.FileNameBuffer.fill(0);
  std::memcpy(a.FileNameBuffer.data(), kArticleFileName, std::strlen(kArticleFileName));
}

int16_t Send(Program& p, int16_t operation, std::span<uint8_t> key, int16_t key_number) {
  ArticleFile& a = p.article;
  return RecordManagerCall(p, operation, a.PositionBlock, a.Record, a.DataLength, key,
                           static_cast<int16_t>(key.size()), key_number);
}

// Creates the article file and opens it with mode 0, or ends the program
// with the report of the step that failed. With `missing_at_open` (the
// open found no file) a create that finds the file there after all, made
// by another program in the meantime, opens that file instead; when there
// is still no file to open, the create's refusal is reported.
void CreateThenOpen(Program& p, bool missing_at_open) {
  ArticleFile& a = p.article;
  FileDefinition definition = MakeFileDefinition();
  int16_t definition_length = kFileDefinitionLength;
  a.FileStatus = RecordManagerCall(p, kOpCreate, a.PositionBlock, definition, definition_length,
                                   a.FileNameBuffer, kFileNameBufferLength, a.OpenMode);
  const bool lost_race = missing_at_open && a.FileStatus == kStatusFileExists;
  if (a.FileStatus != 0 && !lost_race) ReportFileFailure(p, "Error creating D36 file. Status = ");
  // The open after a create always uses mode 0.
  a.FileStatus = Send(p, kOpOpen, a.FileNameBuffer, 0);
  if (lost_race && a.FileStatus == kStatusFileNotFound) {
    a.FileStatus = kStatusFileExists;
    ReportFileFailure(p, "Error creating D36 file. Status = ");
  }
  if (a.FileStatus != 0) ReportFileFailure(p, "Error opening D36 file. Status = ");
}

void Open(Program& p, int16_t open_mode) {
  ArticleFile& a = p.article;
  a.FileNameBuffer.fill(0);
  a.Record.fill(0);
  a.PositionBlock.fill(0);
  PrepareFileName(a);
  a.DataLength = 0;
  a.OpenMode = open_mode;
  a.FileStatus = Send(p, kOpOpen, a.FileNameBuffer, a.OpenMode);
  if (a.FileStatus == kStatusFileNotFound) CreateThenOpen(p, true);
  if (a.FileStatus != 0) ReportFileFailure(p, "Error opening D36 file. Status = ");
}

}  // namespace

void ClearArticleRecord(Program& p) { p.article.Record.fill(0); }

void ReportFileFailure(Program& p, const char* message) {
  ScreenBuffer& s = p.console.screen();
  std::string text = message + StatusText(p.article.FileStatus);
  s.GotoXY(1, 22);
  s.Write(text);
  s.ClrEol();
  p.console.WaitForKey();
  s.WriteLineEnd();
  EndWithMessage(kExitFileFailed, FileFailureText(text, p.article.FileStatus, p.recman.MultiUser,
                                                  p.platform.current_dir));
}

void CreateArticleFile(Program& p) { CreateThenOpen(p, false); }

void ArticleFileAccess(Program& p) {
  ArticleFile& a = p.article;
  ArticleRecord& r = a.Record;

  // Before the request.
  if (a.KeyFromText) {
    std::string_view six = std::string_view(a.KeyText.str()).substr(0, 6);
    auto real = DoubleToReal(ReadDecimal(FilterDigits(six)));
    std::array<uint8_t, 6> zero{};
    std::copy_n((real ? *real : zero).begin(), 6, r.begin() + kArticleNumberOffset);
    a.KeyFromText = false;
  }
  SetKeyText(a);
  std::copy_n(r.begin() + kArticleNumberOffset, 6, r.begin() + kArticleNumberCopyOffset);
  const int16_t action = a.ActionCode;
  // A get leaves the buffer to the record manager, which fills it or, when
  // the get fails, leaves it alone: the stored form is made only for what
  // it leaves (ReadOutcome), from the working form kept here.
  const bool get = IsGet(action);
  ArticleRecord working;
  if (get) {
    working = r;
  } else {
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
    a.FileStatus = Send(p, operation, key, a.KeyPath);
    if (get && a.FileStatus == kStatusOk)
      filled = std::clamp<int>(a.DataLength, 0, kArticleRecordLength);
    if (a.FileStatus == kStatusOk && a.DataLength != kArticleRecordLength)
      a.FileStatus = kStatusRecordLengthError;
  };
  switch (action) {
    case ActOpen:
      Open(p, 0);
      break;
    case ActOpenReadOnly:
      Open(p, -2);
      break;
    case ActCreate:
      a.Record.fill(0);
      PrepareFileName(a);
      a.OpenMode = 0;
      CreateArticleFile(p);
      break;
    case ActClose:
      a.FileStatus = Send(p, kOpClose, key, 0);
      if (a.FileStatus != 0) ReportCloseFailure(p);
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
      a.FileStatus = Send(p, kOpInsert, key, 0);
      break;
    case ActUpdate: {
      uint32_t count = r[0] | (r[1] << 8) | (r[2] << 16) | (static_cast<uint32_t>(r[3]) << 24);
      if (count != 0) ++count;
      for (int i = 0; i < 4; ++i) r[i] = static_cast<uint8_t>(count >> (8 * i));
      a.FileStatus = Send(p, kOpUpdate, key, 0);
      break;
    }
    case ActDelete:
      a.FileStatus = Send(p, kOpDelete, key, 0);
      break;
    case ActStartAtKey:
      read(kOpGetLessThan);
      if (a.FileStatus != 0) a.StartPending = true;
      a.FileStatus = 0;
      break;
    case ActUnlock:
      read(kOpUnlock);
      break;
    case ActStartAtEnds:
      a.StartPending = true;
      a.FileStatus = 0;
      break;
    default:  // 4 and every value outside 1 to 16: no request
      break;
  }

  // After the request.
  a.LastOk = a.FileStatus == 0;
  if (a.FileStatus == kStatusInvalidKeyNumber) ReportMissingKey(p);
  if (get) ReadOutcome(r, working, filled);
  RecordToWorkingForm(r);
  SetKeyText(a);
  a.KeyFromText = false;
}

}  // namespace arpk
