// artfile copy-to-shared and copy-from-shared: one article file copied
// record by record into a new one on the other store, in one transaction.
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"

namespace arpk {

int CopyCommand(const ArticleLocation& from, const ArticleLocation& to, std::ostream& out,
                std::ostream& err) {
  ArticleStore source(from.store_dir, from.dos_name, from.shared_store);
  if (int failed = OpenArticleFile(source, from, {.read_only = true}, err)) return failed;
  ArticleStore target(to.store_dir, to.dos_name, to.shared_store);
  if (int failed = MakeArticleFile(target, to, err)) {
    source.Close();
    return failed;
  }
  int16_t status = target.BeginTransaction();
  if (status != 0) {
    source.Close();
    target.Close();
    return Report(err, kArtfileFileFailed,
                  "cannot begin writing " + to.host_path + ": " + StatusText(status));
  }
  size_t copied = 0;
  int failed = WalkRecords(source, from, err, [&](ArticleRecord& record) {
    int16_t s = target.Insert(record);
    if (s != 0)
      return Report(err, kArtfileFileFailed, "cannot write " + to.host_path + ": " + StatusText(s));
    ++copied;
    return 0;
  });
  if (failed) {
    target.AbortTransaction();
    target.Close();
    return failed;
  }
  status = target.EndTransaction();
  int16_t closed = target.Close();
  if (status == 0) status = closed;
  if (status != 0)
    return Report(err, kArtfileFileFailed,
                  "cannot write " + to.host_path + ": " + StatusText(status));
  out << "copied " << copied << " records from " << from.host_path << " to " << to.host_path
      << '\n';
  return kArtfileOk;
}

}  // namespace arpk
