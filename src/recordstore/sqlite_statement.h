// SQLite connections and prepared statements, owned. A handle prepares each
// of its statements once when it opens and then only binds, steps and
// resets them; SQL text is always fixed, values always go in as bindings.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace arpk {

class SqliteStatement {
 public:
  SqliteStatement() = default;
  ~SqliteStatement() { sqlite3_finalize(stmt_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Prepares `sql` on `db` for repeated use; SQLite's result code.
  int Prepare(sqlite3* db, std::string_view sql);
  void Finalize();

  int BindDouble(int index, double value) { return sqlite3_bind_double(stmt_, index, value); }
  int BindInt(int index, int64_t value) { return sqlite3_bind_int64(stmt_, index, value); }
  // The bytes are copied: the caller's buffer need not outlive the call.
  int BindBlob(int index, std::span<const uint8_t> bytes) {
    return sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                             SQLITE_TRANSIENT);
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(stmt_); }
  // Ends the statement's run (and the read transaction it holds); bindings
  // stay.
  void Reset() { sqlite3_reset(stmt_); }
  // Steps the statement to its end, dropping any rows, and resets it;
  // SQLITE_OK or the error code.
  int Run();

  double ColumnDouble(int column) const { return sqlite3_column_double(stmt_, column); }
  int64_t ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
  int ColumnType(int column) const { return sqlite3_column_type(stmt_, column); }
  std::string_view ColumnText(int column) const;
  std::span<const uint8_t> ColumnBlob(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDatabase {
 public:
  SqliteDatabase() = default;
  ~SqliteDatabase() { Close(); }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Opens the database at `path` with `flags` (SQLITE_OPEN_*); SQLite's
  // result code. The connection is used from one thread at a time.
  int Open(const std::string& path, int flags);
  // Closes the connection; statements prepared on it must be finalized
  // first.
  void Close();
  // Runs one fixed statement (a pragma, a table definition) to its end.
  int Execute(std::string_view sql);

  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace arpk
