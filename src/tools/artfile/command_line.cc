// The command line of artfile; see command_line.h.
#include "tools/artfile/command_line.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "store_loader/record_manager_loader.h"
#include "tools/artfile/article_rows.h"
#include "tools/artfile/command_steps.h"
#include "tools/artfile/commands.h"
#include "tools/artfile/help_format.h"
#include "tools/artfile/nearest_name.h"

namespace arpk {
namespace {

int Import(const ArticleLocation& location, const std::string& csv_path, bool check,
           std::istream& in, std::ostream& out, std::ostream& err,
           const ProgressSettings& progress) {
  ImportOptions options{.progress = progress, .check = check};
  // Standard input has no known size, so input_size keeps its default.
  if (csv_path == "-") {
    StreamSource source(in);
    return ImportCommand(location, "standard input", source, out, err, options);
  }
  std::ifstream file(csv_path, std::ios::binary);
  // The CSV file is opened before ImportCommand is called, so a wrong path ends here before the
  // article file is looked at or created.
  if (!file)
    return Report(err, kArtfileBadInput, "cannot open " + csv_path + ": " + std::strerror(errno));
  std::error_code ec;
  // Only a regular file has a size to ask for; a pipe or a device given by path is read without
  // one.
  if (std::filesystem::is_regular_file(csv_path, ec))
    options.input_size = std::filesystem::file_size(csv_path, ec);
  // file_size answers the largest possible number when it fails, which would otherwise be taken
  // for the size of the input.
  if (ec) options.input_size = 0;
  StreamSource source(file);
  return ImportCommand(location, csv_path, source, out, err, options);
}

// Where the word of the command line that names the command stands: the
// first one that is neither an option nor the value of --file; argc when
// there is none.
int CommandIndex(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--file") {
      // Skips the value, so that in "--file a.xtr stat" the command is "stat". The form
      // "--file=a.xtr" is one word that starts with "-" and needs no skip.
      ++i;
    } else if (word == "--") {
      return i + 1 < argc ? i + 1 : argc;
    } else if (!word.starts_with("-")) {
      return i;
    }
  }
  return argc;
}

// The command word itself; empty when there is none.
std::string CommandWord(int argc, const char* const* argv) {
  const int i = CommandIndex(argc, argv);
  return i < argc ? argv[i] : "";
}

// The command line with "help" and "help COMMAND" turned into "--help" and
// "COMMAND --help", the words of git and of most tools of this kind. A word
// after "help" that names no command of `app` is left to be refused as an
// unknown command.
std::vector<const char*> WithHelpWord(const CLI::App& app, int argc, const char* const* argv) {
  std::vector<const char*> args(argv, argv + argc);
  const int i = CommandIndex(argc, argv);
  if (i >= argc || std::string_view(argv[i]) != "help") return args;
  args.erase(args.begin() + i);
  const bool named = i + 1 < argc;
  // argv[i + 1] is read only when there is such a word; the test of named has to come first.
  const bool known = named && !app.get_subcommands([&](const CLI::App* sub) {
                                    return sub->check_name(argv[i + 1]);
                                  })
                                   .empty();
  // With the command word at i: "help" becomes "--help", "help import" becomes "import --help",
  // and "help help" becomes "--help". "help foo" has only lost its "help" and goes on as "foo",
  // which the parser refuses.
  if (!named || known || std::string_view(argv[i + 1]) == "help") {
    // argv still has its old positions while args has already lost one word, so argv[i + 1] now
    // stands at args[i].
    if (named && !known) args.erase(args.begin() + i);  // "help help"
    args.insert(args.begin() + (known ? i + 1 : i), "--help");
  }
  return args;
}

// A fault of the command line, in one line that starts "artfile:", or the
// help or version asked for (exit code 0).
int ParseFault(const CLI::App& app, const CLI::ParseError& e, int argc, const char* const* argv,
               std::ostream& out, std::ostream& err) {
  // CLI11 reports a request for help or the version as a parse error too, with exit code 0;
  // app.exit then prints the text asked for.
  if (e.get_exit_code() == 0) {
    app.exit(e, out, err);
    return kArtfileOk;
  }
  std::string commands;
  std::vector<std::string_view> names;
  // The filter is needed although it accepts everything: without one, CLI11 lists only the
  // subcommands that were parsed, not those that exist.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    commands += (commands.empty() ? "" : ", ") + sub->get_name();
    names.push_back(sub->get_name());
  }
  // "help" is handled by WithHelpWord and is no subcommand of the parser, so it has to be added to
  // both lists by hand.
  commands += ", help";
  names.push_back("help");
  const std::string word = CommandWord(argc, argv);
  const auto subs = app.get_subcommands([&](const CLI::App* sub) { return sub->check_name(word); });
  std::string what = e.what();
  // A wrong command word goes before whatever the parser complained about, since that complaint
  // may only follow from it.
  if (!word.empty() && subs.empty()) {
    what = "unknown command \"" + word + "\"";
    if (std::optional<std::string_view> nearest = NearestName(word, names))
      what += " (did you mean " + std::string(*nearest) + "?)";
    what += "; the commands are " + commands;
  } else if (word.empty() && !dynamic_cast<const CLI::ExtrasError*>(&e) &&
             what.find("subcommand") != std::string::npos) {
    // The case is recognised by the word "subcommand" in the library's message; if that wording
    // changes, the library's own text is shown instead. Errors about extra words are left out, as
    // they have their own message.
    what = "a command is needed: one of " + commands;
  }
  return Report(err, kArtfileBadInput, what + " (artfile --help tells more)");
}

// The exit code of a command that returned `code`, once its output has
// been handed on: a command whose output could not be written has failed.
int AfterOutput(int code, std::ostream& out, std::ostream& err) {
  // Flushing comes first because a full disk or a closed pipe may show only when the buffered
  // output is written. A command that has already failed keeps its own code.
  out.flush();
  if (out || code != kArtfileOk) return code;
  return WriteFailed(err, out);
}

// Works in a fixed order: declare the options, parse, settle the local location, check the shared
// store's settings, settle the shared location, then run one command. A fault in any step before
// the last is reported as bad input, before a command has started.
int Run(int argc, const char* const* argv, const std::string& current_dir, std::istream& in,
        std::ostream& out, std::ostream& err, const std::optional<std::string>& shared_store,
        const ProgressSettings& progress) {
  CLI::App app{"Creates, imports, exports and inspects article files."};
  app.name("artfile");
  app.formatter(std::make_shared<WrappedHelp>());
  app.footer("artfile help COMMAND (or artfile COMMAND --help) tells of one command.");
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("artfile ") + ARPK_VERSION);
  // The parser keeps references to this and the other option variables and writes to them in
  // app.parse, so they must live in this function and not in an inner block.
  std::string file;
  CLI::Option* file_option =
      app.add_option("--file", file,
                     "Host path of the article file (default: DATA/D36_AART.XTR under the "
                     "current folder, the file arpk01 reads)")
          ->type_name("PATH");

  CLI::App* create = app.add_subcommand("create", "Make an empty article file");
  CLI::App* import = app.add_subcommand(
      "import", "Insert the records of a CSV file, all or nothing; creates the file when missing");
  std::string csv_path;
  import->add_option("CSVFILE", csv_path, "CSV file with a header row; - for standard input")
      ->required()
      ->type_name("");
  bool check = false;
  import->add_flag("--check", check,
                   "Report every error and warning of the CSV file and write nothing; exit "
                   "code 0 when it would load");
  import->footer(
      WrapText("Columns (header names, in any order; only article_number is required, a column "
               "left out is zero or empty): " +
                   ColumnNameList() +
                   ".\nNumbers in decimal, dates as their date number or yyyy-mm-dd, texts in "
                   "UTF-8 that code page 437 can hold, pack and mark J or N. Every error of "
                   "the file is reported in one pass, up to 50; then nothing is stored.",
               kHelpWidth, 0));
  CLI::App* export_ = app.add_subcommand("export", "Every record in key order");
  std::string format = "csv";
  // The validator's own description is emptied because type_name already shows the two choices in
  // the help.
  export_->add_option("--format", format, "csv (the default) or json")
      ->type_name("csv|json")
      ->check(CLI::IsMember({"csv", "json"}).description(""));
  CLI::App* stat = app.add_subcommand(
      "stat", "Record count, the records the pack list holds, the flags, key, file size");
  std::string stat_format = "text";
  stat->add_option("--format", stat_format, "text (the default) or json")
      ->type_name("text|json")
      ->check(CLI::IsMember({"text", "json"}).description(""));
  CLI::App* dump = app.add_subcommand(
      "dump", "Stored bytes of every record in key order, in hex and as characters");
  CLI::App* to_shared = app.add_subcommand(
      "copy-to-shared", "Copy the local article file into the shared store (ARPK_SHARED_STORE)");
  CLI::App* from_shared = app.add_subcommand(
      "copy-from-shared", "Copy the shared store's article file into a new local file");
  bool local = false;
  app.add_flag("--local", local, "Work on the local file even when ARPK_SHARED_STORE is set");
  // Lets the options of the main command stand after the command word as well, as in "artfile stat
  // --file x.xtr".
  for (CLI::App* sub : {create, import, export_, stat, dump, to_shared, from_shared})
    sub->fallthrough();

  const std::vector<const char*> args = WithHelpWord(app, argc, argv);
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::ParseError& e) {
    // Passes the rewritten words, so that "help foo" is reported as the unknown command "foo".
    return ParseFault(app, e, static_cast<int>(args.size()), args.data(), out, err);
  }

  // Asks whether the option was given, not whether its text is empty: an empty --file is thus
  // refused by LocateArticleFile instead of quietly meaning the default file.
  const std::optional<std::string> file_given =
      file_option->count() ? std::optional<std::string>(file) : std::nullopt;
  const bool have_shared = shared_store && !shared_store->empty();
  const bool copy = *to_shared || *from_shared;
  // A file of the shared store is named by its DOS path, which need not be
  // one the local store would take as it stands (a backslash, say).
  std::optional<ArticleLocation> location;
  // The local location is needed without a shared store, with --local, and for both copy commands,
  // which have a local file at one end.
  if (!have_shared || local || copy) {
    StatusOr<ArticleLocation> local_file = LocateArticleFile(file_given, current_dir);
    if (!local_file.ok()) return Report(err, kArtfileBadInput, local_file.status().message());
    location = *local_file;
  }
  if (copy && !have_shared)
    return Report(err, kArtfileBadInput,
                  std::string(kSharedStoreVariable) + " names no shared store to copy with");
  // Done whenever a shared store is set, with --local too, so that a bad connection string or
  // timeout is explained here and not by a bare status from ArticleStore.
  if (have_shared) {
    StatusOr<std::chrono::milliseconds> settings =
        CheckSharedSettings(*shared_store, std::getenv(kSharedTimeoutVariable));
    if (!settings.ok()) return Report(err, kArtfileBadInput, settings.status().message());
  }
  // The copy commands come here even with --local, which has no effect on them. The first location
  // passed to CopyCommand is the source and the second the target; for the other commands the
  // shared location takes the place of the local one.
  if (have_shared && (copy || !local)) {
    StatusOr<ArticleLocation> shared =
        SharedArticleLocation(file_given, current_dir, *shared_store);
    if (!shared.ok()) return Report(err, kArtfileBadInput, shared.status().message());
    if (*to_shared) return CopyCommand(*location, *shared, out, err, progress);
    if (*from_shared) return CopyCommand(*shared, *location, out, err, progress);
    location = *shared;
  }
  if (*create) return CreateCommand(*location, out, err);
  if (*import) return Import(*location, csv_path, check, in, out, err, progress);
  if (*export_)
    return ExportCommand(*location, format == "json" ? ExportFormat::kJson : ExportFormat::kCsv,
                         out, err, progress);
  // StatCommand shares the format type of export: kCsv stands here for the "text" choice.
  if (*stat)
    return StatCommand(*location, stat_format == "json" ? ExportFormat::kJson : ExportFormat::kCsv,
                       out, err);
  // The parser demands exactly one command and both copy commands have returned above, so only
  // dump is left. A new command needs its own test before this line.
  return DumpCommand(*location, out, err);
}

}  // namespace

int RunArtfile(int argc, const char* const* argv, const std::string& current_dir, std::istream& in,
               std::ostream& out, std::ostream& err, const std::optional<std::string>& shared_store,
               const ProgressSettings& progress) {
  // Wrapping Run as a whole puts each of its returns through the output check, the help and error
  // paths included.
  return AfterOutput(Run(argc, argv, current_dir, in, out, err, shared_store, progress), out, err);
}

}  // namespace arpk
