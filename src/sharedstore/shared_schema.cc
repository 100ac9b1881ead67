// The shared store's tables and file names; see shared_schema.h.
#include "sharedstore/shared_schema.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace arpk {
namespace {

// Serialises the making of the tables across workstations: concurrent
// CREATE TABLE IF NOT EXISTS may otherwise clash in the system catalogues.
constexpr const char* kSchemaSql =
    "BEGIN;"
    "SELECT pg_advisory_xact_lock(1095912272);"  // 'ARKP'
    "CREATE TABLE IF NOT EXISTS arpk_files ("
    "  file_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    "  name text NOT NULL UNIQUE,"
    "  definition bytea NOT NULL,"
    "  format_version integer NOT NULL);"
    "CREATE TABLE IF NOT EXISTS arpk_records ("
    "  file_id integer NOT NULL REFERENCES arpk_files ON DELETE CASCADE,"
    "  key double precision NOT NULL,"
    "  data bytea NOT NULL,"
    "  PRIMARY KEY (file_id, key));"
    "COMMIT;";

bool CanBeInName(uint8_t c) {
  return c >= 0x20 && c < 0x7F &&
         std::string_view("*?\"<>|:").find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

StoreStatus EnsureSharedSchema(PgConnection& db) {
  StoreStatus status = db.Command(kSchemaSql);
  if (status != kStatusOk && db.alive() && db.in_transaction()) db.Command("ROLLBACK");
  return status;
}

StoreStatus SharedFileName(std::span<const uint8_t> key, std::string& name) {
  auto end = std::find(key.begin(), key.end(), uint8_t{0});
  std::string_view text(reinterpret_cast<const char*>(key.data()),
                        static_cast<size_t>(end - key.begin()));
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':')
    text.remove_prefix(2);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return kStatusInvalidFileName;
  name.clear();
  for (char c : text) {
    auto u = static_cast<uint8_t>(c);
    if (!CanBeInName(u)) return kStatusInvalidFileName;
    name.push_back(c == '/' ? '\\' : static_cast<char>(std::toupper(u)));
  }
  if (name.starts_with('\\')) name.erase(0, 1);
  // Every folder and the file itself have a name.
  if (name.empty() || name.back() == '\\' || name.find("\\\\") != std::string::npos)
    return kStatusInvalidFileName;
  return kStatusOk;
}

}  // namespace arpk
