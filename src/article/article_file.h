// The article file access layer: the single entry through which the
// program works on the article file. A caller sets ActionCode (and
// KeyNumber), prepares ArticleRecord in the working form, calls
// ArticleFileAccess and reads LastOk, FileStatus and ArticleRecord. Each
// action becomes one record manager request (or none); the record's
// numbers and dates go to their stored form and back around it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "article/article_record.h"
#include "article/key_text.h"

namespace arpk {

struct Program;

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
  // Request and outcome, shared with callers.
  int16_t ActionCode = 0;
  int16_t KeyNumber = 0;
  bool KeyFromText = false;
  KeyTextField KeyText;  // counted text of at most 8, made when read
  int16_t FileStatus = 0;
  bool LastOk = false;
  bool StartPending = false;

  // Internal to the layer.
  int16_t KeyPath = 0;
  int16_t DataLength = 0;
  std::array<uint8_t, 128> PositionBlock{};
  std::array<uint8_t, kFileNameBufferLength> FileNameBuffer{};
  int16_t OpenMode = 0;

  // The record buffer, in the working form between calls.
  ArticleRecord Record{};
};

void ArticleFileAccess(Program& p);
void ClearArticleRecord(Program& p);
// A failure of the article file that ends the program: `message` and
// FileStatus at column 1 of row 22, the rest of the row cleared, a wait for
// a key that leaves the key unread, a line end, then the end with exit code
// 2 and the message on standard error, with the file and what the status
// means (file_failure_text.h).
[[noreturn]] void ReportFileFailure(Program& p, const char* message);
// Creates the article file and opens it; returns only with FileStatus 0,
// else reports on row 22 and ends the program.
void CreateArticleFile(Program& p);

}  // namespace arpk
