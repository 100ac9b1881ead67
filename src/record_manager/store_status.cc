// Meanings of the store's statuses; see store_status.h.
#include "record_manager/store_status.h"

namespace arpk {

// Turns a status into short text for people with one switch and no state. Each answer is a string
// literal, so the pointer is never null, stays valid for the whole run and must not be freed, and
// calls from several threads do not disturb each other.
const char* StatusMeaning(StoreStatus status) {
  // A table, one status a line.
  // clang-format off
  switch (status) {
    case kStatusOk: return "success";
    case kStatusInvalidOperation: return "invalid operation";
    case kStatusIoError: return "I/O error";
    case kStatusFileNotOpen: return "file not open";
    case kStatusKeyNotFound: return "key value not found";
    case kStatusDuplicateKey: return "duplicate key value";
    case kStatusInvalidKeyNumber: return "invalid key number";
    case kStatusInvalidPositioning: return "invalid positioning (no current record)";
    case kStatusEndOfFile: return "end of file";
    case kStatusKeyNotModifiable: return "key field not modifiable";
    case kStatusInvalidFileName: return "invalid file name";
    case kStatusFileNotFound: return "file not found";
    case kStatusDiskFull: return "disk full";
    case kStatusNotLoaded: return "record manager not loaded";
    case kStatusKeyBufferShort: return "key buffer too short";
    case kStatusDataBufferShort: return "data buffer too short";
    case kStatusPageSizeError: return "page size error";
    case kStatusCreateError: return "create error";
    case kStatusRecordLengthError: return "record length error";
    case kStatusKeyTypeError: return "key length or type error";
    case kStatusNotARecordFile: return "not a record file of this store";
    case kStatusAccessDenied: return "access denied";
    case kStatusFileExists: return "file already exists";
    case kStatusRecordLocked: return "record locked by another handle";
    case kStatusFileLocked: return "file locked by another handle's transaction";
    // The enum has a fixed 16-bit base, so a StoreStatus can hold a number that has no enumerator,
    // such as 7, and it ends here. The default also keeps compilers from warning of a missing
    // case: a new status needs its own line above.
    default: return "unknown status";
  }
  // clang-format on
}

}  // namespace arpk
