// artfile stat: the figures of the article file, one "name: value" a line
// for people, or one JSON object for scripts. Besides the store's figures
// it walks the records once and counts what the pack list will hold: the
// records arpk01 walks (article number 0 and above) whose PACK and MARK are
// both J, and how many records hold each (PACK, MARK) pair of flags.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "platform/dos/cp437.h"
#include "tools/artfile/article_rows.h"
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"
#include "tools/artfile/value_text.h"

namespace arpk {
namespace {

// A flag's stored bytes: its length byte and its character.
using FlagBytes = std::pair<uint8_t, uint8_t>;

struct FlagCounts {
  uint64_t walked = 0;     // records of article number 0 and above
  uint64_t pack_list = 0;  // of them, PACK and MARK both J
  std::map<std::pair<FlagBytes, FlagBytes>, uint64_t> pairs;

  void Count(const ArticleRecord& stored) {
    double number = 0;  // the key, an IEEE double in the stored form
    std::memcpy(&number, stored.data() + kArticleNumberOffset, sizeof number);
    const FlagBytes pack{stored[kPackFlagOffset], stored[kPackFlagOffset + 1]};
    const FlagBytes mark{stored[kMarkFlagOffset], stored[kMarkFlagOffset + 1]};
    ++pairs[{pack, mark}];
    if (!(number >= 0)) return;  // the walk starts at article number 0
    ++walked;
    if (FlagIsJ(stored, kPackFlagOffset) && FlagIsJ(stored, kMarkFlagOffset)) ++pack_list;
  }
};

// A flag as the user writes it (UTF-8); a length byte other than 0 or 1,
// which no import makes, is shown after it.
std::string FlagText(FlagBytes flag) {
  std::string text =
      flag.first == 0 ? "" : Cp437ToUtf8(std::string(1, static_cast<char>(flag.second)));
  if (flag.first > 1) text += " (length byte " + std::to_string(flag.first) + ")";
  return text;
}

}  // namespace

int StatCommand(const ArticleLocation& location, ExportFormat format, std::ostream& out,
                std::ostream& err) {
  ArticleStore store(location.store_dir, location.dos_name, location.shared_store);
  FileFigures f;
  if (int failed = OpenArticleFile(store, location, {.read_only = true}, err, &f)) return failed;
  FlagCounts flags_of;
  if (int failed = WalkRecords(store, location, err, [&](ArticleRecord& record) {
        flags_of.Count(record);
        return 0;
      }))
    return failed;
  std::error_code ec;
  // A file of the shared store lies in the database: it has no size of its own.
  const bool on_host = location.shared_store.empty();
  uintmax_t size = on_host ? std::filesystem::file_size(location.host_path, ec) : 0;
  if (ec) {
    return Report(err, kArtfileFileFailed,
                  "cannot read the size of " + location.host_path + ": " + ec.message());
  }
  char flags[8];
  std::snprintf(flags, sizeof flags, "%04Xh", f.creation.key_flags);
  if (format == ExportFormat::kJson) {
    std::string file;
    AppendJsonString(file, location.host_path);
    out << "{\"file\":" << file << ",\"records\":" << f.record_count
        << ",\"record_length\":" << f.creation.record_length << ",\"page_size\":" << f.creation.page_size
        << ",\"keys\":" << f.creation.key_count << ",\"key\":{\"position\":" << f.creation.key_position
        << ",\"length\":" << f.creation.key_length << ",\"flags\":" << f.creation.key_flags
        << ",\"extended_type\":" << int{f.creation.key_type} << "},\"file_size\":";
    if (on_host) {
      out << size;
    } else {
      out << "null";  // on the shared store
    }
    std::string pairs;
    for (const auto& [flags, count] : flags_of.pairs) {
      pairs += pairs.empty() ? "{\"pack\":" : ",{\"pack\":";
      AppendJsonString(pairs, FlagText(flags.first));
      pairs += ",\"mark\":";
      AppendJsonString(pairs, FlagText(flags.second));
      pairs += ",\"records\":" + std::to_string(count) + "}";
    }
    out << ",\"pack_list\":" << flags_of.pack_list << ",\"walked\":" << flags_of.walked
        << ",\"flags\":[" << pairs << "]}\n";
    return kArtfileOk;
  }
  out << "file: " << location.host_path << '\n'
      << "records: " << f.record_count << '\n'
      << "record length: " << f.creation.record_length << '\n'
      << "page size: " << f.creation.page_size << '\n'
      << "keys: " << f.creation.key_count << '\n'
      << "key: position " << f.creation.key_position << ", length " << f.creation.key_length << ", flags "
      << flags << ", extended type " << int{f.creation.key_type} << '\n';
  if (on_host) out << "file size: " << size << " bytes\n";
  out << "pack list: " << CountOf(flags_of.pack_list, "record") << " (PACK and MARK both J, of "
      << CountOf(flags_of.walked, "record") << " from article number 0)\n";
  for (const auto& [flags, count] : flags_of.pairs) {
    out << "PACK \"" << FlagText(flags.first) << "\", MARK \"" << FlagText(flags.second)
        << "\": " << CountOf(count, "record") << '\n';
  }
  return kArtfileOk;
}

}  // namespace arpk
