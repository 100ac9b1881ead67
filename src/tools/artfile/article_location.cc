// Locating the article file; see article_location.h.
#include "tools/artfile/article_location.h"

#include <filesystem>

#include "article/article_file.h"
#include "platform/dos/dos_path.h"
#include "postgres_store/shared_schema.h"

namespace arpk {

// Without --file the store is given the program's own DOS name, and MapDosPath only supplies the
// host path shown in messages. With --file the path is split: its folder becomes the store's
// directory and its last part the DOS name, so "data/x.xtr" under /srv gives store_dir "/srv/data"
// and dos_name "x.xtr".
StatusOr<ArticleLocation> LocateArticleFile(const std::optional<std::string>& file,
                                            const std::string& current_dir) {
  if (!file) {
    return ArticleLocation{current_dir, kArticleFileName, MapDosPath(kArticleFileName, current_dir),
                           true, ""};
  }
  const std::filesystem::path path(*file);
  const std::string base = path.filename().string();
  if (base.empty() || base == "." || base == "..") {
    return Status::Error("--file " + *file + ": names a folder, not a file");
  }
  std::filesystem::path folder = path.parent_path();
  if (folder.is_relative()) folder = std::filesystem::path(current_dir) / folder;
  std::string folder_text = folder.lexically_normal().string();
  // A bare file name has an empty parent path, and joining that to current_dir leaves "/srv/". The
  // slash must go, or host_path would hold two in a row and differ from the mapped path.
  if (folder_text.size() > 1 && folder_text.back() == '/') folder_text.pop_back();
  // The store reads the name as a DOS name: no backslash, no drive letter,
  // and no other file that differs from it only in case.
  const std::string host_path = folder_text + "/" + base;
  // A backslash is an ordinary character in a host name but a folder separator in a DOS name. Such
  // a name is not mapped at all; the empty result differs from host_path, so it is refused below
  // without the "would open" hint.
  const std::string mapped =
      base.find('\\') == std::string::npos ? MapDosPath(base, folder_text) : std::string();
  if (mapped != host_path) {
    return Status::Error("--file " + *file +
                         ": the record store would not take this name as it stands" +
                         (mapped.empty() ? std::string() : " (it would open " + mapped + ")"));
  }
  return ArticleLocation{folder_text, base, host_path, false, ""};
}

StatusOr<ArticleLocation> SharedArticleLocation(const std::optional<std::string>& file,
                                                const std::string& current_dir,
                                                const std::string& conninfo) {
  std::string text = file ? *file : kArticleFileName;
  if (text.starts_with('/')) {
    // Compared as text, without touching the disk: with current_dir /srv/suite,
    // "/srv/suite/DATA/A.XTR" becomes "DATA/A.XTR", while "/srv/other/A.XTR" becomes
    // "../other/A.XTR" and is refused.
    std::filesystem::path relative =
        std::filesystem::path(text).lexically_normal().lexically_relative(current_dir);
    if (relative.empty() || *relative.begin() == "..") {
      return Status::Error("--file " + text +
                           ": a shared file is named by its path under the current directory "
                           "(e.g. DATA/D36_AART.XTR), and this one lies outside it");
    }
    text = relative.string();
  }
  std::string name;
  if (SharedFileName({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, name) !=
      kStatusOk) {
    // The length is looked at only after SharedFileName has refused the name, to give the more
    // exact of the two messages.
    if (text.size() > kLongestSharedFileName) {
      return Status::Error("--file " + text + ": too long for the shared store, which takes " +
                           std::to_string(kLongestSharedFileName) +
                           " characters at most (this name has " + std::to_string(text.size()) +
                           ")");
    }
    return Status::Error("--file " + text + ": not a file name the shared store can take");
  }
  return ArticleLocation{current_dir, name, "shared:" + name, false, conninfo};
}

}  // namespace arpk
