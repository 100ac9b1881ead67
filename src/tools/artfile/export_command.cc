// artfile export and dump: every record in key order, as CSV or JSON in the
// working form, or as its stored bytes (a line naming the record and its
// article number, then its bytes as hexdump -C shows them). Export writes only rows that import
// again to the same stored bytes: a record that no row stands for is
// refused, naming it and its field (dump shows its bytes).
#include <charconv>
#include <cstring>

#include "tools/artfile/article_rows.h"
#include "tools/artfile/article_store.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"

namespace arpk {

int ExportCommand(const ArticleLocation& location, ExportFormat format, std::ostream& out,
                  std::ostream& err_stream, const ProgressSettings& settings) {
  ArticleStore store(location.store_dir, location.dos_name, location.shared_store);
  FileFigures figures;
  if (int failed = OpenArticleFile(store, location, {.read_only = true}, err_stream, &figures))
    return failed;
  ProgressLine progress(settings, err_stream, "export", figures.record_count);
  std::ostream& err = progress.err();
  BlockWriter writer(out);
  RowTexts row;
  ArticleRecord working;
  uint64_t count = 0;
  if (format == ExportFormat::kCsv) {
    AppendCsvHeader(writer.text());
  } else {
    writer.text() += "[\n";
  }
  int failed = WalkRecords(store, location, err, [&](ArticleRecord& record) {
    ++count;
    if (Status fault = ToExportableRow(record, working, row); !fault.ok()) {
      return Report(err, kArtfileFileFailed,
                    location.host_path + ": record " + std::to_string(count) +
                        " in key order cannot be exported: " + fault.message() +
                        " (artfile dump shows its bytes)");
    }
    if (format == ExportFormat::kCsv) {
      AppendCsvRow(row, writer.text());
    } else {
      if (count > 1) writer.text() += ",\n";
      AppendJsonObject(row, writer.text());
    }
    writer.MaybeFlush();
    progress.Step(count, count);
    return 0;
  });
  if (failed) return failed;
  if (format == ExportFormat::kJson) writer.text() += count > 0 ? "\n]\n" : "]\n";
  progress.End();
  return writer.Finish() ? kArtfileOk : WriteFailed(err, out);
}

int DumpCommand(const ArticleLocation& location, std::ostream& out, std::ostream& err) {
  ArticleStore store(location.store_dir, location.dos_name, location.shared_store);
  if (int failed = OpenArticleFile(store, location, {.read_only = true}, err)) return failed;
  BlockWriter writer(out);
  uint64_t count = 0;
  int failed = WalkRecords(store, location, err, [&](ArticleRecord& record) {
    double number = 0;  // the key, an IEEE double in the stored form
    std::memcpy(&number, record.data() + kArticleNumberOffset, sizeof number);
    char key[32];  // the shortest text that reads back to the same double
    char* key_end = std::to_chars(key, key + sizeof key, number).ptr;
    std::string& text = writer.text();
    if (++count > 1) text.push_back('\n');
    text += "record " + std::to_string(count) + ", article number ";
    text.append(key, static_cast<size_t>(key_end - key));
    text.push_back('\n');
    AppendHexDump(record, text);
    writer.MaybeFlush();
    return 0;
  });
  if (failed) return failed;
  return writer.Finish() ? kArtfileOk : WriteFailed(err, out);
}

}  // namespace arpk
