// The shared store's tables and file names; see shared_schema.h.
#include "postgres_store/shared_schema.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "record_manager/file_definition_layout.h"

namespace arpk {
namespace {

// Serialises the making of the tables across workstations: concurrent
// CREATE TABLE IF NOT EXISTS may otherwise clash in the system catalogues.
constexpr const char* kSchemaSql =
    "BEGIN;"
    "SELECT pg_catalog.pg_advisory_xact_lock(1095912272);"  // 'ARKP'
    "CREATE TABLE IF NOT EXISTS {schema}.arpk_files ("
    "  file_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    "  name pg_catalog.text NOT NULL UNIQUE,"
    "  definition pg_catalog.bytea NOT NULL,"
    "  format_version integer NOT NULL);"
    "CREATE TABLE IF NOT EXISTS {schema}.arpk_records ("
    "  file_id integer NOT NULL REFERENCES {schema}.arpk_files ON DELETE CASCADE,"
    "  key double precision NOT NULL,"
    "  data pg_catalog.bytea NOT NULL,"
    "  PRIMARY KEY (file_id, key));"
    "CREATE TABLE IF NOT EXISTS {schema}.arpk_lock_keys ("
    "  lock_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    "  file_id integer NOT NULL REFERENCES {schema}.arpk_files ON DELETE CASCADE,"
    "  key double precision NOT NULL,"
    "  UNIQUE (file_id, key));"
    "COMMIT;";

constexpr std::string_view kSchemaMark = "{schema}";

constexpr const char* kFindSql =
    "SELECT file_id, definition, format_version, tableoid::bigint FROM {schema}.arpk_files "
    "WHERE name = $1";
constexpr const char* kEnterSql =
    "INSERT INTO {schema}.arpk_files (name, definition, format_version) "
    "VALUES ($1, $2, $3) ON CONFLICT (name) DO NOTHING RETURNING file_id";

// Makes the tables in the schema of `db` when they are missing.
StoreStatus EnsureSharedSchema(PgConnection& db) {
  StoreStatus status = db.Command(InSchema(kSchemaSql, db.schema()).c_str());
  if (status != kStatusOk) db.Rollback();
  return status;
}

bool CanBeInName(uint8_t c) {
  return c >= 0x20 && c < 0x7F &&
         std::string_view("*?\"<>|:").find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

std::string InSchema(std::string_view sql, const std::string& schema) {
  const std::string quoted = QuotedIdentifier(schema);
  std::string text;
  for (size_t at = 0;;) {
    size_t mark = sql.find(kSchemaMark, at);
    text += sql.substr(at, mark - at);
    if (mark == std::string_view::npos) return text;
    text += quoted;
    at = mark + kSchemaMark.size();
  }
}

StoreStatus PrepareMakingTables(PgConnection& db, const char* name, const std::string& sql) {
  StoreStatus status = db.Prepare(name, sql.c_str());
  if (status == kStatusFileNotFound) {
    // No catalogue yet: make the tables (in a transaction of their own;
    // this needs the right to create in the schema once), then prepare
    // again.
    status = EnsureSharedSchema(db);
    if (status == kStatusOk) status = db.Prepare(name, sql.c_str());
  }
  return status;
}

StoreStatus PrepareFindSharedFile(PgConnection& db) {
  return db.Prepare("find", InSchema(kFindSql, db.schema()).c_str());
}

StoreResult<SharedFileEntry> FindSharedFile(PgConnection& db, const std::string& name) {
  StoreResult<PgResult> r = db.Run("find", PgParams().Text(name));
  if (!r.ok()) return std::move(r).TakeFailure();
  if (r->rows() == 0) return kStatusFileNotFound;
  if (r->Int(0, 2) > kSharedFormatVersion) return kStatusNotARecordFile;
  SharedFileEntry entry;
  entry.file_id = r->Int(0, 0);
  entry.space = static_cast<int32_t>(static_cast<uint32_t>(r->Bigint(0, 3)));
  if (DecodeFileDefinition(r->Bytes(0, 1), entry.creation) != kStatusOk)
    return kStatusNotARecordFile;
  return entry;
}

StoreStatus PrepareEnterSharedFile(PgConnection& db) {
  return PrepareMakingTables(db, "enter", InSchema(kEnterSql, db.schema()));
}

StoreResult<int32_t> EnterSharedFile(PgConnection& db, const std::string& name,
                                     const FileSpec& creation) {
  std::array<uint8_t, kDefinitionMinLength> kept{};
  EncodeFileDefinition(creation, 0, kept);
  StoreResult<PgResult> r =
      db.Run("enter", PgParams().Text(name).Bytes(kept).Int(kSharedFormatVersion));
  if (!r.ok()) return std::move(r).TakeFailure();
  if (r->rows() != 1) return kStatusFileExists;  // never replaces a file
  return r->Int(0, 0);
}

StoreStatus SharedFileName(std::span<const uint8_t> key, std::string& name) {
  auto end = std::find(key.begin(), key.end(), uint8_t{0});
  std::string_view text(reinterpret_cast<const char*>(key.data()),
                        static_cast<size_t>(end - key.begin()));
  // Perhaps cut short on the way; the catalogue's spelling is never longer.
  if (text.size() > kLongestSharedFileName) return kStatusInvalidFileName;
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':')
    text.remove_prefix(2);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The folders and the file, "." dropped and ".." taking the folder before
  // it away: every spelling of one path gives one name.
  std::vector<std::string> components(1);
  for (char c : text) {
    auto u = static_cast<uint8_t>(c);
    if (!CanBeInName(u)) return kStatusInvalidFileName;
    if (c == '/' || c == '\\')
      components.emplace_back();
    else
      components.back().push_back(static_cast<char>(std::toupper(u)));
  }
  if (components.size() > 1 && components.front().empty())
    components.erase(components.begin());  // from the root
  std::vector<std::string> kept;
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& part = components[i];
    const bool last = i + 1 == components.size();
    if (part.empty() || (last && (part == "." || part == ".."))) return kStatusInvalidFileName;
    if (part == ".") continue;
    if (part == "..") {
      if (kept.empty()) return kStatusInvalidFileName;  // above the root
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  name.clear();
  for (const std::string& part : kept) name += (name.empty() ? "" : "\\") + part;
  return kStatusOk;
}

StoreStatus ReadSharedCreate(std::span<const uint8_t> key, std::span<const uint8_t> definition,
                             std::string& name, FileSpec& creation) {
  StoreStatus status = SharedFileName(key, name);
  if (status != kStatusOk) return status;
  return DecodeFileDefinition(definition, creation);
}

}  // namespace arpk
