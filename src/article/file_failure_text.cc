// The standard-error copy of an article-file failure; see file_failure_text.h.
#include "article/file_failure_text.h"

#include <filesystem>

#include "article/article_file.h"
#include "platform/dos/dos_path.h"
#include "record_manager/store_status.h"

namespace arpk {
namespace {

constexpr const char* kDataFolder = "DATA";

// The article file as the user finds it: relative to the folder the
// program runs in, in the case it has there.
std::string LocalName(const std::string& current_dir) {
  std::string path = MapDosPath(kArticleFileName, current_dir);
  const std::string prefix = current_dir + "/";
  if (path.starts_with(prefix)) return path.substr(prefix.size());
  return "DATA/D36_AART.XTR";
}

bool HasDataFolder(const std::string& current_dir) {
  std::error_code ec;
  return std::filesystem::is_directory(MapDosPath(kDataFolder, current_dir), ec);
}

}  // namespace

std::string FileFailureText(const std::string& screen_text, StoreStatus status, bool shared_store,
                            const std::string& current_dir) {
  if (shared_store) {
    return screen_text + ": shared:" + kArticleFileName + ": " + StatusMeaning(status);
  }
  std::string text = screen_text + ": " + LocalName(current_dir) + ": " + StatusMeaning(status);
  if (!HasDataFolder(current_dir)) {
    text += "\narpk01: there is no DATA folder in " + current_dir +
            "; arpk01 runs in the folder that holds DATA/";
  }
  return text;
}

}  // namespace arpk
