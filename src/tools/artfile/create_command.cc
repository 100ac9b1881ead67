// artfile create: an empty article file.
#include "record_manager/store_status.h"
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"

namespace arpk {

// Creates an empty article file, with its folder where the location allows, and closes it again.
// No made_by_another is passed, so an existing file is an error. Success is announced only after
// the close has worked.
int CreateCommand(const ArticleLocation& location, std::ostream& out, std::ostream& err) {
  ArticleStore store(location.store_dir, location.dos_name, location.shared_store);
  if (int failed = MakeArticleFile(store, location, err)) return failed;
  StoreStatus status = store.Close();
  if (status != kStatusOk)
    return Report(err, kArtfileFileFailed,
                  "cannot close " + location.host_path + ": " + StatusText(status));
  out << "created " << location.host_path << '\n';
  return kArtfileOk;
}

}  // namespace arpk
