// Where artfile finds the article file: a host path given with --file, or
// the program's own "DATA\D36_AART.XTR" under the current directory. The
// record store takes DOS-style names relative to a folder of its own, so a
// location says both how the store is to be set up and where the file lies
// on the host. On the shared store the file is known by its DOS path.
#pragma once

#include <optional>
#include <string>

#include "status/status.h"

namespace arpk {

struct ArticleLocation {
  std::string store_dir;  // the record store's current directory
  std::string dos_name;   // the file's name as the store is given it
  std::string host_path;  // the file on the host, for messages and its size
  // The folder that holds the file may be made when missing (the program's
  // own DATA folder; never a folder named with --file).
  bool may_make_folder = false;
  // The shared store's connection string; empty for the local store.
  std::string shared_store;
};

// The file `file` names on the shared store `conninfo`, or the program's
// article file when there is none. A shared file is known by its DOS path
// under the suite's folder, folders included, written with "\" or "/" in
// any case ("DATA/D36_AART.XTR" is the file arpk01 reads); an absolute path
// is taken relative to `current_dir`. In messages "shared:" stands before
// the catalogue's spelling of it. A failure for a name the shared store
// cannot take or a path outside `current_dir`.
StatusOr<ArticleLocation> SharedArticleLocation(const std::optional<std::string>& file,
                                                const std::string& current_dir,
                                                const std::string& conninfo);

// The location for `file` (a host path), or for the program's article file
// under `current_dir` when there is none. A failure when the path cannot
// be handed to the store as it stands.
StatusOr<ArticleLocation> LocateArticleFile(const std::optional<std::string>& file,
                                            const std::string& current_dir);

}  // namespace arpk
