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

// One column of the row a statement stands on, read through SQLite's
// value interface: a single lookup in the statement for every read of the
// column. Good until the statement steps or resets; like the statement,
// used from one thread at a time.
class SqliteColumn {
 public:
  explicit SqliteColumn(sqlite3_value* value) : value_(value) {}
  int Type() const { return sqlite3_value_type(value_); }
  double Double() const { return sqlite3_value_double(value_); }
  // The blob's bytes (after the pointer, as SQLite asks), empty for none.
  std::span<const uint8_t> Blob() const {
    const void* blob = sqlite3_value_blob(value_);
    if (blob == nullptr) return {};
    return {static_cast<const uint8_t*>(blob), static_cast<size_t>(sqlite3_value_bytes(value_))};
  }

 private:
  sqlite3_value* value_;
};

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
  SqliteColumn Column(int column) const {
    return SqliteColumn(sqlite3_column_value(stmt_, column));
  }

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
