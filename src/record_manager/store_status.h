// The statuses the record store answers, as the record manager numbered
// them (0 = success), with their meanings for people. Status 20 is made by
// the program's call layer when no record manager is loaded.
#pragma once

#include <cstdint>

namespace arpk {

// A status cannot be dropped unseen: a deliberate drop says so with (void).
// (The formatter takes the attribute for part of the base type.)
// clang-format off
enum [[nodiscard]] StoreStatus : int16_t {
  kStatusOk = 0,
  kStatusInvalidOperation = 1,
  kStatusIoError = 2,
  kStatusFileNotOpen = 3,
  kStatusKeyNotFound = 4,
  kStatusDuplicateKey = 5,  // also: a key that is not a number
  kStatusInvalidKeyNumber = 6,
  kStatusInvalidPositioning = 8,  // no current record
  kStatusEndOfFile = 9,
  kStatusKeyNotModifiable = 10,
  kStatusInvalidFileName = 11,
  kStatusFileNotFound = 12,
  kStatusDiskFull = 18,
  kStatusNotLoaded = 20,
  kStatusKeyBufferShort = 21,
  kStatusDataBufferShort = 22,
  kStatusPageSizeError = 24,
  kStatusCreateError = 25,
  kStatusRecordLengthError = 28,
  kStatusKeyTypeError = 29,
  kStatusNotARecordFile = 30,
  kStatusAccessDenied = 46,
  kStatusFileExists = 59,
  kStatusRecordLocked = 84,
  kStatusFileLocked = 85,  // another handle's transaction holds the file
};
// clang-format on

// "end of file", "record locked by another handle", ...; "unknown status"
// for a number not in the table.
const char* StatusMeaning(int status);

}  // namespace arpk
