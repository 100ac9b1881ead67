// File names from the key buffer; see dos_file_name.h.
#include "sqlite_store/dos_file_name.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/dos/dos_path.h"

namespace arpk {
namespace {

// Screens the characters of a key buffer's name, then leaves the mapping to a host path to
// MapDosPath.
bool CanBeInName(uint8_t c) {
  // Bytes from 0x80 up pass, as the parameter is unsigned.
  return c >= 0x20 && c != 0x7F &&
         std::string_view("/*?\"<>|:").find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

StoreStatus HostPathOfFileName(std::span<const uint8_t> key, const std::string& current_dir,
                               std::string& path) {
  auto end = std::find(key.begin(), key.end(), uint8_t{0});
  std::string_view name(reinterpret_cast<const char*>(key.data()),
                        static_cast<size_t>(end - key.begin()));
  std::string_view rest = name;
  // The drive's colon would fail the check, so "C:A.DAT" is checked as "A.DAT" but mapped whole.
  if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':')
    rest.remove_prefix(2);
  if (!std::all_of(rest.begin(), rest.end(), [](char c) { return CanBeInName(c); }))
    return kStatusInvalidFileName;
  path = MapDosPath(name, current_dir);
  // An empty name passes the character check, so refusing it rests on MapDosPath's empty answer.
  return path.empty() ? kStatusInvalidFileName : kStatusOk;
}

}  // namespace arpk
