// artfile stat: the figures of the article file, one "name: value" a line
// for people, or one JSON object for scripts.
#include <cstdio>
#include <filesystem>

#include "tools/artfile/article_rows.h"
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"

namespace arpk {

int StatCommand(const ArticleLocation& location, ExportFormat format, std::ostream& out,
                std::ostream& err) {
  ArticleStore store(location.store_dir, location.dos_name, location.shared_store);
  FileFigures f;
  if (int failed = OpenArticleFile(store, location, {.read_only = true}, err, &f)) return failed;
  int16_t status = store.Close();
  if (status != 0)
    return Report(err, kArtfileFileFailed,
                  "cannot close " + location.host_path + ": " + StatusText(status));
  std::error_code ec;
  // A file of the shared store lies in the database: it has no size of its own.
  const bool on_host = location.shared_store.empty();
  uintmax_t size = on_host ? std::filesystem::file_size(location.host_path, ec) : 0;
  if (ec) {
    return Report(err, kArtfileFileFailed,
                  "cannot read the size of " + location.host_path + ": " + ec.message());
  }
  char flags[8];
  std::snprintf(flags, sizeof flags, "%04Xh", f.key_flags);
  if (format == ExportFormat::kJson) {
    std::string file;
    AppendJsonString(file, location.host_path);
    out << "{\"file\":" << file << ",\"records\":" << f.record_count
        << ",\"record_length\":" << f.record_length << ",\"page_size\":" << f.page_size
        << ",\"keys\":" << f.key_count << ",\"key\":{\"position\":" << f.key_position
        << ",\"length\":" << f.key_length << ",\"flags\":" << f.key_flags
        << ",\"extended_type\":" << int{f.extended_type} << "},\"file_size\":";
    if (on_host) {
      out << size;
    } else {
      out << "null";  // on the shared store
    }
    out << "}\n";
    return kArtfileOk;
  }
  out << "file: " << location.host_path << '\n'
      << "records: " << f.record_count << '\n'
      << "record length: " << f.record_length << '\n'
      << "page size: " << f.page_size << '\n'
      << "keys: " << f.key_count << '\n'
      << "key: position " << f.key_position << ", length " << f.key_length << ", flags " << flags
      << ", extended type " << int{f.extended_type} << '\n';
  if (on_host) out << "file size: " << size << " bytes\n";
  return kArtfileOk;
}

}  // namespace arpk
