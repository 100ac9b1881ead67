// The article file access layer: the single entry through which the
// program works on the article file. A caller sets ActionCode (and
// KeyNumber), prepares ArticleRecord in the working form, calls
// ArticleFileAccess and reads LastOk, FileStatus and ArticleRecord. Each
// action becomes one record manager request (or none); the record's
// numbers and dates go to their stored form and back around it (after a
// read, back when a caller first looks: working_record.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "article/article_record.h"
#include "article/key_text.h"
#include "article/working_record.h"
#include "platform/console/console.h"
#include "recman/record_manager_call.h"
#include "record_manager/block_layout.h"
#include "record_manager/store_status.h"

namespace arpk {

enum ActionCodeValue : int16_t {
  ActOpen = 1,
  ActOpenReadOnly = 2,
  ActCreate = 3,
  ActNone4 = 4,  // among the constants, names no action
  ActClose = 5,
  ActReadEqualLocked = 6,
  ActReadEqual = 7,
  ActReadNextLocked = 8,
  ActReadNext = 9,
  ActReadPreviousLocked = 10,
  ActInsert = 11,
  ActUpdate = 12,
  ActDelete = 13,
  ActStartAtKey = 14,
  ActUnlock = 15,
  ActStartAtEnds = 16,
};

constexpr const char* kArticleFileName = "DATA\\D36_AART.XTR";
constexpr int kFileNameBufferLength = 30;

struct ArticleFile {
  ArticleFile(Console& console, const std::string& current_dir, RecordManagerState& recman)
      : console(console), current_dir(current_dir), recman(recman) {}

  // What the layer works with, constant after construction: the console for
  // its reports, the folder DOS names are relative to (for the failure
  // text), and the road to the record manager.
  Console& console;
  const std::string& current_dir;
  RecordManagerState& recman;

  // Request and outcome, shared with callers.
  int16_t ActionCode = 0;
  int16_t KeyNumber = 0;
  bool KeyFromText = false;
  KeyTextField KeyText;  // counted text of at most 8, made when read
  StoreStatus FileStatus = kStatusOk;
  bool LastOk = false;
  bool StartPending = false;
  // The standard-error text of the last failed close, empty while none has
  // failed: the program's end reports it after the final screen.
  std::string CloseFailure;

  // Internal to the layer.
  int16_t KeyPath = 0;
  int16_t DataLength = 0;
  ::arpk::PositionBlock PositionBlock{};
  std::array<uint8_t, kFileNameBufferLength> FileNameBuffer{};
  int16_t OpenMode = 0;

  // The record buffer, in the working form whenever a caller looks.
  WorkingRecord Record;
};

void ArticleFileAccess(ArticleFile& a);
void ClearArticleRecord(ArticleFile& a);
// A failure of the article file that ends the program: `message` and
// FileStatus at column 1 of row 22, the rest of the row cleared, a wait for
// a key that leaves the key unread, a line end, then the end with exit code
// 2 and the message on standard error, with the file and what the status
// means (file_failure_text.h).
[[noreturn]] void ReportFileFailure(ArticleFile& a, const char* message);
// Creates the article file and opens it; returns only with FileStatus 0,
// else reports on row 22 and ends the program.
void CreateArticleFile(ArticleFile& a);

}  // namespace arpk
