// How failures below the store become statuses: every SQLite result code
// and every operating-system error number is mapped here and nowhere else.
#pragma once

#include "record_manager/store_status.h"

namespace arpk {

// The status for an SQLite result code (primary or extended); kStatusOk for
// SQLITE_OK, SQLITE_ROW and SQLITE_DONE.
StoreStatus StatusFromSqlite(int result_code);

// The status for an errno value of a failed file operation.
StoreStatus StatusFromErrno(int error_number);

}  // namespace arpk
