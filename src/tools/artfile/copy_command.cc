// artfile copy-to-shared and copy-from-shared: one article file copied
// record by record into a new one on the other store, all or nothing, so
// that a copy that fails can be tried again (the target must not exist).
// Into the shared store the records go in one load with the file's
// creation (shared_article_load.h): other workstations see no file until
// it holds all of them. Into a local file they go in one transaction, and
// a copy that fails removes the file it created.
#include "record_manager/store_status.h"
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"
#include "tools/artfile/shared_article_load.h"
#include "tools/artfile/value_text.h"

namespace arpk {
namespace {

// Closes the target and has the store remove it when this copy created it
// and it holds no records; returns `failed`. A file this copy did not
// create, or one that holds the whole copy, is refused (46) and stays.
int Undo(ArticleStore& target, const ArticleLocation& to, std::ostream& err, int failed) {
  // Removing the target decides what is reported; a failed close shows as
  // a failed removal.
  (void)target.Close();
  StoreStatus status = target.RemoveCreated();
  if (status != kStatusOk && status != kStatusAccessDenied) {
    Report(err, failed,
           "the file it created is left empty: cannot remove " + to.host_path + ": " +
               StatusText(status, target));
  }
  return failed;
}

int CopyToShared(ArticleStore& source, const ArticleLocation& from, const ArticleLocation& to,
                 ProgressLine& progress, std::ostream& out) {
  std::ostream& err = progress.err();
  SharedArticleLoad target;
  StoreStatus status = target.Begin(to);
  if (status != kStatusOk) {
    (void)source.Close();  // the source was only read
    return Report(
        err, kArtfileFileFailed,
        "cannot create " + to.host_path + ": " + StatusText(status, target.FailureReason()));
  }
  size_t copied = 0;
  // On a failure the load is dropped with `target`, and nothing stays.
  int failed = WalkRecords(source, from, err, [&](ArticleRecord& record) {
    StoreStatus s = target.Add(record);
    if (s != kStatusOk)
      return Report(err, kArtfileFileFailed,
                    "cannot write " + to.host_path + ": " + StatusText(s, target.FailureReason()));
    ++copied;
    progress.Step(copied, copied);
    return 0;
  });
  if (failed) return failed;
  status = target.Commit();
  if (status != kStatusOk) {
    return Report(
        err, kArtfileFileFailed,
        "cannot write " + to.host_path + ": " + StatusText(status, target.FailureReason()));
  }
  progress.End();
  out << "copied " << CountOf(copied, "record") << " from " << from.host_path << " to "
      << to.host_path << '\n';
  return kArtfileOk;
}

}  // namespace

int CopyCommand(const ArticleLocation& from, const ArticleLocation& to, std::ostream& out,
                std::ostream& err_stream, const ProgressSettings& settings) {
  ArticleStore source(from.store_dir, from.dos_name, from.shared_store);
  FileFigures figures;
  if (int failed = OpenArticleFile(source, from, {.read_only = true}, err_stream, &figures))
    return failed;
  ProgressLine progress(settings, err_stream, "copy", figures.record_count);
  if (!to.shared_store.empty()) return CopyToShared(source, from, to, progress, out);
  std::ostream& err = progress.err();
  ArticleStore target(to.store_dir, to.dos_name, to.shared_store);
  if (int failed = MakeArticleFile(target, to, err)) {
    (void)source.Close();  // the source was only read
    return Undo(target, to, err, failed);
  }
  StoreStatus status = target.BeginTransaction();
  if (status != kStatusOk) {
    (void)source.Close();  // the source was only read
    return Undo(target, to, err,
                Report(err, kArtfileFileFailed,
                       "cannot begin writing " + to.host_path + ": " + StatusText(status, target)));
  }
  size_t copied = 0;
  int failed = WalkRecords(source, from, err, [&](ArticleRecord& record) {
    StoreStatus s = target.Insert(record);
    if (s != kStatusOk)
      return Report(err, kArtfileFileFailed,
                    "cannot write " + to.host_path + ": " + StatusText(s, target));
    ++copied;
    progress.Step(copied, copied);
    return 0;
  });
  if (failed) {
    (void)target.AbortTransaction();  // undone either way: the target is removed next
    return Undo(target, to, err, failed);
  }
  status = target.EndTransaction();
  StoreStatus closed = target.Close();
  if (status == kStatusOk) status = closed;
  if (status != kStatusOk) {
    return Undo(target, to, err,
                Report(err, kArtfileFileFailed,
                       "cannot write " + to.host_path + ": " + StatusText(status, target)));
  }
  progress.End();
  out << "copied " << CountOf(copied, "record") << " from " << from.host_path << " to "
      << to.host_path << '\n';
  return kArtfileOk;
}

}  // namespace arpk
