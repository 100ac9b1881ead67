// artfile's --help as a reader of an 80-column terminal sees it: each
// option and command with its text beside it, the text wrapped at word
// breaks so that no line passes 79 characters.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace arpk {

inline constexpr size_t kHelpWidth = 79;

// `text` wrapped at blanks into lines of at most `width` characters, the
// first starting at column `start` (the caller has written that much of
// it), each after it indented by `indent` blanks; a line feed in the text
// breaks the line. Ends without a line feed. A word longer than the line
// stands alone on its own line.
std::string WrapText(std::string_view text, size_t width, size_t indent, size_t start = 0);

// The options and commands of a help screen, their texts wrapped.
class WrappedHelp : public CLI::Formatter {
 public:
  WrappedHelp() { column_width(kNameWidth); }
  std::string make_option(const CLI::Option* option, bool is_positional) const override;
  std::string make_subcommand(const CLI::App* sub) const override;
  std::string make_description(const CLI::App* app) const override;

 private:
  static constexpr size_t kNameWidth = 26;
  // "  NAME    text", wrapped; a name too long for its column gets a line
  // of its own.
  static std::string Entry(const std::string& name, const std::string& text);
};

}  // namespace arpk
