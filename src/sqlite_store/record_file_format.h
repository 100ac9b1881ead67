// The layout of a record file on disk: an SQLite database in WAL mode with
//   file_spec: one row, the creation values and the format version;
//   records(key REAL PRIMARY KEY, data BLOB NOT NULL) WITHOUT ROWID: each
//     record's bytes, exactly record length long, and its key value.
// Making a new file, and telling a file of this store (of a format version
// this code reads) from anything else.
#pragma once

#include <sys/types.h>

#include <string>

#include "record_manager/file_definition.h"
#include "record_manager/store_status.h"
#include "sqlite_store/file_placement.h"
#include "sqlite_store/sqlite_statement.h"

namespace arpk {

// The version written into new files; files of a later version are refused.
constexpr int kFormatVersion = 1;

// The file a create placed, as the file system names it.
struct MadeFile {
  dev_t device = 0;
  ino_t inode = 0;
};

// Creates the record file at `path` with `creation` (already checked): the
// file is built under a temporary name beside it, closed with its log
// checkpointed into it, and then placed under `path` in one step, so that
// it appears complete or not at all. Never replaces anything and never
// removes a log or index beside `path`: kStatusFileExists when `path` is
// there (also when another process placed it first), or when a
// write-ahead log of that name holds anything. The temporary file is gone
// again on every path. The file placed, or the failure, whose reason says
// what is wrong with a side file that stopped it (empty when none did).
StoreResult<MadeFile> CreateRecordFile(const std::string& path, const FileSpec& creation);

// The first part of CreateRecordFile: the same checks of `path`, then the
// record file built under the fresh name of `temporary` (closed, its log
// folded) and left there, for the caller to fill and place.
StoreResult<void> BuildUnplacedRecordFile(const std::string& path, const FileSpec& creation,
                                          TemporaryFile& temporary);

// Sets up a freshly opened connection (busy wait, synchronous commits, WAL
// when writable) and reads the file's creation values: kStatusNotARecordFile for a
// database that is not a record file of this store or of a later format,
// kStatusIoError when its first or last record is not of its record length.
StoreStatus PrepareRecordFile(SqliteDatabase& db, bool read_only, FileSpec& creation);

}  // namespace arpk
