// Owned SQLite connections and statements; see sqlite_statement.h.
#include "sqlite_store/sqlite_statement.h"

namespace arpk {

// Statements and connections each own one handle, released before another takes its place. Execute
// prepares a temporary statement that is finalized on return, so it leaves nothing open on the
// connection.
int SqliteStatement::Prepare(sqlite3* db, std::string_view sql) {
  Finalize();
  return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                            &stmt_, nullptr);
}

void SqliteStatement::Finalize() {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

int SqliteStatement::Run() {
  int rc = Step();
  while (rc == SQLITE_ROW) rc = Step();
  // The reset readies the statement for another run even after an error; `rc` already holds the
  // step's result.
  Reset();
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string_view SqliteStatement::ColumnText(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return {};
  // The length is asked for after the text, since fetching the text may convert the value.
  return {reinterpret_cast<const char*>(text),
          static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

int SqliteDatabase::Open(const std::string& path, int flags) {
  Close();
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  // A failed open can still leave a handle that needs closing.
  if (rc != SQLITE_OK) Close();
  return rc;
}

void SqliteDatabase::Close() {
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

int SqliteDatabase::Execute(std::string_view sql) {
  SqliteStatement statement;
  int rc = statement.Prepare(db_, sql);
  if (rc != SQLITE_OK) return rc;
  return statement.Run();
}

}  // namespace arpk
