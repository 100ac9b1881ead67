// Where artfile finds the article file: a host path given with --file, or
// the program's own "DATA\D36_AART.XTR" under the current directory. The
// record store takes DOS-style names relative to a folder of its own, so a
// location says both how the store is to be set up and where the file lies
// on the host.
#pragma once

#include <optional>
#include <string>

namespace arpk {

struct ArticleLocation {
  std::string store_dir;  // the record store's current directory
  std::string dos_name;   // the file's name as the store is given it
  std::string host_path;  // the file on the host, for messages and its size
  // The folder that holds the file may be made when missing (the program's
  // own DATA folder; never a folder named with --file).
  bool may_make_folder = false;
};

// The location for `file` (a host path), or for the program's article file
// under `current_dir` when there is none. Nothing, with `error` set, when the
// path cannot be handed to the store as it stands.
std::optional<ArticleLocation> LocateArticleFile(const std::optional<std::string>& file,
                                                 const std::string& current_dir,
                                                 std::string& error);

}  // namespace arpk
