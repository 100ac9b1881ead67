// Shared steps of the commands; see command_steps.h.
#include "tools/artfile/command_steps.h"

#include <filesystem>
#include <system_error>

#include "record_manager/store_status.h"
#include "tools/artfile/commands.h"
#include "tools/artfile/descriptor_output.h"
#include "tools/artfile/value_text.h"

namespace arpk {

// Turns store statuses into one-line reports with exit codes, and opens, creates and walks article
// files for the commands. A helper that returns int gives 0 to go on; any other value is an exit
// code already reported to the error stream, so callers just pass it up. OpenArticleFile may go
// through MakeArticleFile, which first calls MakeArticleFolder and leaves the store open.
// WalkRecords then needs that open store and closes it on each path out.
int Report(std::ostream& err, int exit_code, const std::string& message) {
  err << "artfile: " << message << '\n';
  return exit_code;
}

// The cause is added only when one is found, so the message never ends in a bare colon.
int WriteFailed(std::ostream& err, const std::ostream& out) {
  const std::string cause = WriteFailureCause(out);
  return Report(err, kArtfileFileFailed,
                "cannot write the standard output" + (cause.empty() ? "" : ": " + cause));
}

std::string StatusText(StoreStatus status) {
  return std::string(StatusMeaning(status)) + " (status " + std::to_string(status) + ")";
}

std::string StatusText(StoreStatus status, const ArticleStore& store) {
  return StatusText(status, store.FailureReason());
}

// An empty reason drops the colon too: status 59 alone gives "file already exists (status 59)",
// and a reason is put after that and ": ".
std::string StatusText(StoreStatus status, const std::string& why) {
  return why.empty() ? StatusText(status) : StatusText(status) + ": " + why;
}

// Three outcomes of a missing file are tried in order: create it, tell the caller through
// choice.missing, or report it. A file created here, or by another process meanwhile, still goes
// through the figures check below.
int OpenArticleFile(ArticleStore& store, const ArticleLocation& location, OpenChoice choice,
                    std::ostream& err, FileFigures* figures_out, bool* created) {
  StoreStatus status = store.Open(choice.read_only);
  if (status == kStatusFileNotFound && choice.create_when_missing) {
    bool made_by_another = false;
    if (int failed = MakeArticleFile(store, location, err, &made_by_another, choice.made_folder))
      return failed;
    // Written only on this path, so the caller must set its flag to false beforehand. It stays
    // false when another process made the file, which keeps the caller from treating that file as
    // its own.
    if (created) *created = !made_by_another;
    status = kStatusOk;
  }
  if (status == kStatusFileNotFound && choice.missing) {
    *choice.missing = true;
    // Returns before Stat, as no file is open; figures_out is left untouched, so callers must look
    // at the flag before using the figures.
    return kArtfileOk;
  }
  if (status != kStatusOk)
    return Report(err, kArtfileFileFailed,
                  "cannot open " + location.host_path + ": " + StatusText(status, store));
  FileFigures figures;
  status = store.Stat(figures);
  std::string fault;
  if (status != kStatusOk) {
    // The text is built before the Close below, while the store still has the reason for the
    // failed Stat. Both kinds of fault then share one close and one report.
    fault = "cannot read its figures: " + StatusText(status, store);
  } else if (figures.creation.record_length != kArticleRecordLength ||
             figures.creation.key_count != 1 ||
             figures.creation.key_position != kArticleNumberOffset + 1 ||
             figures.creation.key_length != 8) {
    fault = "not an article file (record length " + std::to_string(figures.creation.record_length) +
            ", " + CountOf(figures.creation.key_count, "key") + ", key at position " +
            std::to_string(figures.creation.key_position) + " of length " +
            std::to_string(figures.creation.key_length) + ")";
  }
  if (!fault.empty()) {
    (void)store.Close();  // the fault is the report; the file was only read
    return Report(err, kArtfileFileFailed, location.host_path + ": " + fault);
  }
  if (figures_out) *figures_out = figures;
  return kArtfileOk;
}

// Makes one level only, since create_directory does not make missing parents. When another process
// makes the folder between the two calls, create_directory returns false with no error, and that
// counts as success with made_folder left as it was.
int MakeArticleFolder(const ArticleLocation& location, std::ostream& err, bool* made_folder) {
  if (location.may_make_folder) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(location.host_path).parent_path();
    if (!std::filesystem::exists(folder, ec)) {
      bool made = std::filesystem::create_directory(folder, ec);
      if (made && made_folder != nullptr) *made_folder = true;
      if (!made && ec) {
        // A link to nowhere in its place: that is what is wrong.
        std::error_code link_ec;
        // exists() follows links and so answers false for a dangling one; symlink_status looks at
        // the link itself.
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder, link_ec)))
          return Report(
              err, kArtfileFileFailed,
              "cannot make the folder " + folder.string() + ": it is a symbolic link to nothing");
        return Report(err, kArtfileFileFailed,
                      "cannot make the folder " + folder.string() + ": " + ec.message());
      }
    }
  }
  return kArtfileOk;
}

// Passing made_by_another is what allows an existing file. Without it, status 59 from Create is
// reported as a failure and the file is not opened.
int MakeArticleFile(ArticleStore& store, const ArticleLocation& location, std::ostream& err,
                    bool* made_by_another, bool* made_folder) {
  if (int failed = MakeArticleFolder(location, err, made_folder)) return failed;
  auto create_failed = [&](StoreStatus status) {
    return Report(err, kArtfileFileFailed,
                  "cannot create " + location.host_path + ": " + StatusText(status, store));
  };
  StoreStatus status = store.Create();
  const bool lost_race = made_by_another != nullptr && status == kStatusFileExists;
  if (status != kStatusOk && !lost_race) return create_failed(status);
  status = store.Open(false);
  // Lost to no one: the create refused for another reason (the log of a
  // file that is gone) and there is no file to open.
  if (lost_race && status == kStatusFileNotFound) return create_failed(kStatusFileExists);
  // Set before the open status is checked, so the caller knows whose file it is even when the open
  // fails.
  if (made_by_another) *made_by_another = lost_race;
  if (status != kStatusOk)
    return Report(err, kArtfileFileFailed,
                  "cannot open " + location.host_path + ": " + StatusText(status, store));
  return kArtfileOk;
}

// End of file is the one normal way out of the loop; any other status is a failed read. A failing
// close is reported as well, so 0 means that all records were handed over and the store closed.
int WalkRecords(ArticleStore& store, const ArticleLocation& location, std::ostream& err,
                const std::function<int(ArticleRecord&)>& each) {
  ArticleRecord record{};
  StoreStatus status = store.GetFirst(record);
  while (status == kStatusOk) {
    if (int failed = each(record)) {
      (void)store.Close();  // only read: the walk's failure is the report
      return failed;
    }
    status = store.GetNext(record);
  }
  if (status != kStatusEndOfFile) {
    (void)store.Close();  // only read: the failed read is the report
    return Report(err, kArtfileFileFailed,
                  "cannot read " + location.host_path + ": " + StatusText(status, store));
  }
  status = store.Close();
  if (status != kStatusOk)
    return Report(err, kArtfileFileFailed,
                  "cannot close " + location.host_path + ": " + StatusText(status, store));
  return kArtfileOk;
}

}  // namespace arpk
