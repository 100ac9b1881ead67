// Wrapped help screens; see help_format.h.
#include "tools/artfile/help_format.h"

namespace arpk {

// Copies word by word, keeping in `column` the width of the current line. Runs of blanks shrink to
// one, and blanks at a line's edges vanish, because a space is written only before a word that
// follows another.
std::string WrapText(std::string_view text, size_t width, size_t indent, size_t start) {
  std::string out;
  size_t column = start;
  bool line_start = true;
  size_t i = 0;
  auto new_line = [&] {
    out += "\n" + std::string(indent, ' ');
    column = indent;
    line_start = true;
  };
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    if (text[i] == '\n') {  // a break the text asks for
      new_line();
      ++i;
      continue;
    }
    size_t end = text.find_first_of(" \n", i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(i, end - i);
    // The 1 is the joining space. At width 7 and indent 2, "aaa bbb ccc" fills the first line with
    // "aaa bbb" (3 + 1 + 3 = 7), then breaks before "ccc". A word at a line's start is never
    // moved, however long.
    if (!line_start && column + 1 + word.size() > width) new_line();
    if (!line_start) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_start = false;
    i = end;
  }
  return out;
}

std::string WrappedHelp::Entry(const std::string& name, const std::string& text) {
  std::string out = "  " + name;
  if (text.empty()) return out + "\n";
  // At least one blank must separate name and text: with its two leading blanks, a 23-character
  // name still fits, while one of 24 gets its own line. Either way the text starts at column 26.
  if (out.size() + 1 > kNameWidth) {
    out += "\n" + std::string(kNameWidth, ' ');
  } else {
    out += std::string(kNameWidth - out.size(), ' ');
  }
  return out + WrapText(text, kHelpWidth, kNameWidth, kNameWidth) + "\n";
}

std::string WrappedHelp::make_option(const CLI::Option* option, bool is_positional) const {
  return Entry(make_option_name(option, is_positional) + make_option_opts(option),
               make_option_desc(option));
}

std::string WrappedHelp::make_subcommand(const CLI::App* sub) const {
  return Entry(sub->get_display_name(), sub->get_description());
}

std::string WrappedHelp::make_description(const CLI::App* app) const {
  const std::string description = app->get_description();
  return description.empty() ? "" : WrapText(description, kHelpWidth, 0) + "\n";
}

}  // namespace arpk
