// The command line of artfile; see command_line.h.
#include "tools/artfile/command_line.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"

namespace arpk {
namespace {

int Import(const ArticleLocation& location, const std::string& csv_path, std::istream& in,
           std::ostream& out, std::ostream& err) {
  if (csv_path == "-") {
    StreamSource source(in);
    return ImportCommand(location, "standard input", source, out, err);
  }
  std::ifstream file(csv_path, std::ios::binary);
  if (!file)
    return Report(err, kArtfileBadInput, "cannot open " + csv_path + ": " + std::strerror(errno));
  StreamSource source(file);
  return ImportCommand(location, csv_path, source, out, err);
}

}  // namespace

int RunArtfile(int argc, const char* const* argv, const std::string& current_dir, std::istream& in,
               std::ostream& out, std::ostream& err) {
  CLI::App app{"Creates, imports, exports and inspects article files."};
  app.name("artfile");
  app.require_subcommand(1);
  std::string file;
  CLI::Option* file_option = app.add_option(
      "--file", file,
      "Host path of the article file (default: DATA\\D36_AART.XTR under the current directory)");

  CLI::App* create = app.add_subcommand("create", "Make an empty article file");
  CLI::App* import = app.add_subcommand(
      "import", "Insert the records of a CSV file, all or nothing; creates the file when missing");
  std::string csv_path;
  import->add_option("CSVFILE", csv_path, "CSV file with a header row; - for standard input")
      ->required();
  CLI::App* export_ = app.add_subcommand("export", "Every record in key order");
  std::string format = "csv";
  export_->add_option("--format", format, "csv or json")->check(CLI::IsMember({"csv", "json"}));
  CLI::App* stat = app.add_subcommand("stat", "Record count, record length, key, file size");
  CLI::App* dump = app.add_subcommand("dump", "Stored bytes of every record in hex");
  for (CLI::App* sub : {create, import, export_, stat, dump}) sub->fallthrough();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err) == 0 ? kArtfileOk : kArtfileBadInput;
  }

  std::string error;
  std::optional<ArticleLocation> location = LocateArticleFile(
      file_option->count() ? std::optional<std::string>(file) : std::nullopt, current_dir, error);
  if (!location) return Report(err, kArtfileBadInput, error);
  if (*create) return CreateCommand(*location, out, err);
  if (*import) return Import(*location, csv_path, in, out, err);
  if (*export_)
    return ExportCommand(*location, format == "json" ? ExportFormat::kJson : ExportFormat::kCsv,
                         out, err);
  if (*stat) return StatCommand(*location, out, err);
  return DumpCommand(*location, out, err);
}

}  // namespace arpk
