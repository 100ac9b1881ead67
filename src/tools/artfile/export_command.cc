// artfile export and dump: every record in key order, as CSV or JSON in the
// working form, or as its stored bytes.
#include "platform/program_end.h"
#include "tools/artfile/article_rows.h"
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"

namespace arpk {
namespace {

int WriteFailed(std::ostream& err) {
  return Report(err, kArtfileFileFailed, "cannot write the standard output");
}

}  // namespace

int ExportCommand(const ArticleLocation& location, ExportFormat format, std::ostream& out,
                  std::ostream& err) {
  ArticleStore store(location.store_dir, location.dos_name);
  if (int failed = OpenArticleFile(store, location, {.read_only = true}, err)) return failed;
  BlockWriter writer(out);
  std::string scratch;
  long count = 0;
  if (format == ExportFormat::kCsv) {
    AppendCsvHeader(writer.text());
  } else {
    writer.text() += "[\n";
  }
  int failed = WalkRecords(store, location, err, [&](ArticleRecord& record) {
    ++count;
    try {
      RecordToWorkingForm(record);
    } catch (const ProgramEnd&) {  // a stored number the working form cannot hold
      return Report(err, kArtfileFileFailed,
                    location.host_path + ": record " + std::to_string(count) +
                        " in key order holds a number too large for the working form");
    }
    if (format == ExportFormat::kCsv) {
      AppendCsvRow(record, writer.text(), scratch);
    } else {
      if (count > 1) writer.text() += ",\n";
      AppendJsonObject(record, writer.text(), scratch);
    }
    writer.MaybeFlush();
    return 0;
  });
  if (failed) return failed;
  if (format == ExportFormat::kJson) writer.text() += count > 0 ? "\n]\n" : "]\n";
  return writer.Finish() ? kArtfileOk : WriteFailed(err);
}

int DumpCommand(const ArticleLocation& location, std::ostream& out, std::ostream& err) {
  ArticleStore store(location.store_dir, location.dos_name);
  if (int failed = OpenArticleFile(store, location, {.read_only = true}, err)) return failed;
  BlockWriter writer(out);
  int failed = WalkRecords(store, location, err, [&](ArticleRecord& record) {
    AppendHexLine(record, writer.text());
    writer.MaybeFlush();
    return 0;
  });
  if (failed) return failed;
  return writer.Finish() ? kArtfileOk : WriteFailed(err);
}

}  // namespace arpk
