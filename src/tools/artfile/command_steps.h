// Steps that artfile's commands share: reporting a failure, naming a store
// status, opening the article file and checking that it is one, and
// writing large output in blocks.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "record_manager/store_status.h"
#include "tools/artfile/article_location.h"
#include "tools/artfile/article_store.h"

namespace arpk {

// Writes "artfile: `message`" to `err` and returns `exit_code`.
int Report(std::ostream& err, int exit_code, const std::string& message);

// Reports that the standard output `out` could not be written, with the
// cause when the stream knows it, and returns the exit code of a failed
// file.
int WriteFailed(std::ostream& err, const std::ostream& out);

// "file already exists (status 59)".
std::string StatusText(StoreStatus status);
// The same, with why the store's connection failed after it when there is
// a reason ("I/O error (status 2): connection to server ... failed: ...").
std::string StatusText(StoreStatus status, const ArticleStore& store);
// The same with the reason `why` (none when empty).
std::string StatusText(StoreStatus status, const std::string& why);

// How OpenArticleFile opens the file.
struct OpenChoice {
  bool read_only = false;
  bool create_when_missing = false;
  bool* made_folder = nullptr;  // set when the create made the file's folder
  // When given, a file that is missing (and not created) is no fault: set,
  // nothing reported, and the store left without an open file.
  bool* missing = nullptr;
};

// Opens the file (creating it first when it is missing and `choice` asks
// for it; `created` then set) and checks with the store's figures that it
// holds article records (record length 111, one key of 8 bytes at position
// 5). Returns 0, or the exit code after reporting the failure; a file that
// failed the check is closed again.
int OpenArticleFile(ArticleStore& store, const ArticleLocation& location, OpenChoice choice,
                    std::ostream& err, FileFigures* figures = nullptr, bool* created = nullptr);

// Creates the article file, making its folder first when the location
// allows it, and opens it. Returns 0, or the exit code after reporting.
// With `made_by_another`, a file that another process created first (the
// create answers 59) is opened instead, and `made_by_another` says so.
// `made_folder`, when given, says whether the folder was made here (also
// when the create then failed).
int MakeArticleFile(ArticleStore& store, const ArticleLocation& location, std::ostream& err,
                    bool* made_by_another = nullptr, bool* made_folder = nullptr);

// Makes the article file's folder when it is missing and the location
// allows it; `made_folder`, when given, is set when it was made here.
// Returns 0, or the exit code after reporting.
int MakeArticleFolder(const ArticleLocation& location, std::ostream& err,
                      bool* made_folder = nullptr);

// Reads every record of the open file in key order, in its stored form,
// and hands it to `each` (which returns 0 to go on, or an exit code after
// reporting), then closes the file. Returns 0 or the exit code.
int WalkRecords(ArticleStore& store, const ArticleLocation& location, std::ostream& err,
                const std::function<int(ArticleRecord&)>& each);

// Output collected in memory and written to a stream in large blocks.
class BlockWriter {
 public:
  explicit BlockWriter(std::ostream& out) : out_(out) {}
  std::string& text() { return text_; }
  // Writes the text once it has grown past a block.
  void MaybeFlush() {
    if (text_.size() >= kBlock) Flush();
  }
  // Writes what is left; false when the stream has failed.
  bool Finish() {
    Flush();
    out_.flush();
    return static_cast<bool>(out_);
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }
  std::ostream& out_;
  std::string text_;
};

}  // namespace arpk
