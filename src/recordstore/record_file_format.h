// The layout of a record file on disk: an SQLite database in WAL mode with
//   file_spec: one row, the creation values and the format version;
//   records(key REAL PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID: each
//     record's bytes, exactly record length long, and its key value.
// Making a new file, and telling a file of this store (of a format version
// this code reads) from anything else.
#pragma once

#include <string>

#include "recordstore/file_definition.h"
#include "recordstore/sqlite_statement.h"
#include "recordstore/store_status.h"

namespace arpk {

// The version written into new files; files of a later version are refused.
constexpr int kFormatVersion = 1;

// Creates the record file at `path` with `creation` (already checked). Never
// replaces anything: kStatusFileExists when `path`, or a write-ahead log
// of that name that holds anything, is there; an empty log and its
// shared-memory index (what a read-only reader leaves) are removed. A file
// left half made by a failure is removed again.
StoreStatus CreateRecordFile(const std::string& path, const FileSpec& creation);

// Sets up a freshly opened connection (busy wait, synchronous commits, WAL
// when writable) and reads the file's creation values: kStatusNotARecordFile for a
// database that is not a record file of this store or of a later format.
StoreStatus PrepareRecordFile(SqliteDatabase& db, bool read_only, FileSpec& creation);

}  // namespace arpk
