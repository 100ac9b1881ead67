// The shared store's tables in the database, all in the store's one schema
// (PgConnection::schema: the first usable schema of the search_path); every
// statement names them, and the server's functions, qualified:
//   arpk_files(file_id, name UNIQUE, definition, format_version): the
//     catalogue, one row per record file, its creation values in the
//     creation buffer layout;
//   arpk_records(file_id, key, data, PRIMARY KEY (file_id, key)): each
//     record's bytes, exactly record length long, and its key value.
//   arpk_lock_keys(lock_id, file_id, key, UNIQUE (file_id, key)): the lock
//     name of every record ever locked (shared_lock_names.h); made, when
//     missing, in a store made before it.
// And how a file name in a key buffer becomes the catalogue's name, and a
// file is found in the catalogue or entered into it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "postgres_store/pg_connection.h"
#include "record_manager/block_layout.h"
#include "record_manager/file_definition.h"
#include "record_manager/store_status.h"

namespace arpk {

// The version written into the catalogue; files of a later one are refused.
constexpr int kSharedFormatVersion = 1;

// `sql` with every "{schema}" replaced by the quoted name of `schema`:
// "{schema}.arpk_files" names the catalogue of the store's schema.
std::string InSchema(std::string_view sql, const std::string& schema);

// Prepares `sql` under `name` on `db` (PgConnection::Prepare); when the
// tables are missing (12), makes them (several workstations may try at
// once) and prepares again.
StoreStatus PrepareMakingTables(PgConnection& db, const char* name, const std::string& sql);

// A file's catalogue entry.
struct SharedFileEntry {
  int32_t file_id = 0;
  int32_t space = 0;  // the catalogue's tableoid: the lock space of its files
  FileSpec creation;
};

// Prepares on `db` the statement FindSharedFile runs; 12 without a
// catalogue.
StoreStatus PrepareFindSharedFile(PgConnection& db);
// The entry of the file `name`: 12 when there is none, 30 for one of a
// later format version or with creation values that cannot be read, or
// the failure of the statement.
StoreResult<SharedFileEntry> FindSharedFile(PgConnection& db, const std::string& name);

// Prepares on `db` the statement EnterSharedFile runs, making the tables
// when they are missing.
StoreStatus PrepareEnterSharedFile(PgConnection& db);
// Enters the new file `name` with the creation values `creation` in the
// catalogue: its file_id, 59 when a file of that name exists (it is never
// replaced), or the failure of the statement.
StoreResult<int32_t> EnterSharedFile(PgConnection& db, const std::string& name,
                                     const FileSpec& creation);

// The longest name a request can carry whole: the key buffer's length
// byte states at most FFh bytes, one of them the zero that ends the name.
// A longer one reaches the store cut short, so it is refused, never
// shortened: two long names must not become one file.
constexpr size_t kLongestSharedFileName = kKeyLengthUnstated - 1;

// The catalogue name of the DOS-style path in `key` (ended by a zero byte
// or the buffer's end), folders included: a drive letter and a leading
// "\" dropped, "/" read as "\", "." and ".." resolved, letters in
// capitals, so that "data/d36_aart.xtr", "C:DATA\D36_AART.XTR" and
// ".\DATA\X\..\D36_AART.XTR" name one file, "DATA\D36_AART.XTR".
// kStatusInvalidFileName for a name of more than kLongestSharedFileName
// bytes, an empty name, an empty folder name, a path
// that rises above the root or ends in "." or "..", or a character no DOS
// name holds.
StoreStatus SharedFileName(std::span<const uint8_t> key, std::string& name);

// What a create of a shared file is asked: the file's name (SharedFileName)
// and its creation values, decoded from the creation buffer; the first
// status that refuses either.
StoreStatus ReadSharedCreate(std::span<const uint8_t> key, std::span<const uint8_t> definition,
                             std::string& name, FileSpec& creation);

}  // namespace arpk
