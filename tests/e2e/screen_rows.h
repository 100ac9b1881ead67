// Whole screen rows as the end-to-end tests expect them, and the wait for
// them. The emulator takes in a frame in pieces, top row first, so a test
// that has seen one row of a frame waits for every row it checks, then
// checks each for a clear message.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "e2e/terminal_session.h"

namespace arpk::testing {

// `text` padded with blanks to the 80 columns of a row.
inline std::string Row(std::string_view text) {
  std::string row(text);
  if (row.size() < 80) row.append(80 - row.size(), ' ');
  return row;
}

// Row number to the whole row's text.
using Rows = std::map<int, std::string>;

inline bool RowsStand(const TerminalSession& term, const Rows& rows) {
  for (const auto& [row, text] : rows) {
    if (term.RowText(row) != text) return false;
  }
  return true;
}

// Waits until every row of `rows` stands on the screen; false at the
// safety limit or when the program has ended without it.
inline bool WaitForRows(TerminalSession& term, const Rows& rows) {
  return term.WaitUntil([&] { return RowsStand(term, rows); });
}

inline void ExpectRows(const TerminalSession& term, const Rows& rows) {
  for (const auto& [row, text] : rows) {
    EXPECT_EQ(term.RowText(row), text) << "row " << row;
  }
}

// The counter figure from column 22 of `row`; 0 when none stands there.
inline int Figure(const TerminalSession& term, int row) {
  std::string text = term.RowText(row).substr(21, 6);
  return text.find_first_not_of(' ') == std::string::npos ? 0 : std::stoi(text);
}

}  // namespace arpk::testing
