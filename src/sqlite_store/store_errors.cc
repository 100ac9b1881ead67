// SQLite result codes and errno values as statuses; see store_errors.h.
#include "sqlite_store/store_errors.h"

#include <sqlite3.h>

#include <cerrno>

namespace arpk {

StoreStatus StatusFromSqlite(int result_code) {
  // The shared-memory index of the log could not grow: no room on the disk.
  if (result_code == SQLITE_IOERR_SHMSIZE) return kStatusDiskFull;
  switch (result_code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return kStatusOk;
    case SQLITE_CONSTRAINT:
      return kStatusDuplicateKey;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kStatusFileLocked;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kStatusAccessDenied;
    case SQLITE_FULL:
      return kStatusDiskFull;
    case SQLITE_CANTOPEN:
      return kStatusFileNotFound;
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_EMPTY:
      return kStatusNotARecordFile;
    default:  // SQLITE_IOERR, SQLITE_CORRUPT, SQLITE_NOMEM, SQLITE_ERROR, ...
      return kStatusIoError;
  }
}

StoreStatus StatusFromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return kStatusOk;
    case ENOENT:
    case ENOTDIR:
      return kStatusFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return kStatusAccessDenied;
    case EEXIST:
      return kStatusFileExists;
    case ENOSPC:
    case EDQUOT:
      return kStatusDiskFull;
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ:
      return kStatusInvalidFileName;
    default:
      return kStatusIoError;
  }
}

}  // namespace arpk
