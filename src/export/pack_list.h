// The pack-list export: the walk over the article file in article-number
// order that counts the records, writes the number of every record flagged
// PACK=J and MARK=J to "C:D36PACK.TXT" and shows both counts.
#pragma once

#include <string>

#include "article/article_file.h"
#include "input/abort_check.h"
#include "platform/console/console.h"
#include "platform/host/file_system.h"

namespace arpk {

constexpr const char* kPackListFileName = "C:D36PACK.TXT";

// What the export works with: the console it shows the counts on, the file
// calls and the folder DOS names are relative to (for the pack list), the
// article file's access layer and the abort check it runs for every record.
struct PackListExport {
  Console& console;
  FileSystem& files;
  const std::string& current_dir;
  ArticleFile& article;
  AbortCheck& abort_check;
};

void ExportPackList(const PackListExport& e);

}  // namespace arpk
