// artfile stat: the figures of the article file, one "name: value" a line.
#include <cstdio>
#include <filesystem>

#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"

namespace arpk {

int StatCommand(const ArticleLocation& location, std::ostream& out, std::ostream& err) {
  ArticleStore store(location.store_dir, location.dos_name);
  FileFigures f;
  if (int failed = OpenArticleFile(store, location, {.read_only = true}, err, &f)) return failed;
  int16_t status = store.Close();
  if (status != 0)
    return Report(err, kArtfileFileFailed,
                  "cannot close " + location.host_path + ": " + StatusText(status));
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(location.host_path, ec);
  if (ec) {
    return Report(err, kArtfileFileFailed,
                  "cannot read the size of " + location.host_path + ": " + ec.message());
  }
  char flags[8];
  std::snprintf(flags, sizeof flags, "%04Xh", f.key_flags);
  out << "file: " << location.host_path << '\n'
      << "records: " << f.record_count << '\n'
      << "record length: " << f.record_length << '\n'
      << "page size: " << f.page_size << '\n'
      << "keys: " << f.key_count << '\n'
      << "key: position " << f.key_position << ", length " << f.key_length << ", flags " << flags
      << ", extended type " << int{f.extended_type} << '\n'
      << "file size: " << size << " bytes\n";
  return kArtfileOk;
}

}  // namespace arpk
