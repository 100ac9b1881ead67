// arpk01 where its article file can be neither opened nor created: the
// header stands as laid out, cell by cell with its attributes, the failure
// stands on row 22 until a key is pressed, and the program ends with exit
// code 2, the message on standard error and the terminal given back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "e2e/article_fixtures.h"
#include "e2e/terminal_session.h"
#include "support/temp_dir.h"

namespace arpk::testing {
namespace {

const Colour kBright = Colour::Indexed(15);  // attribute 0Fh on a 256-colour terminal
const Colour kNormal = Colour::Indexed(7);   // attribute 07h

std::string Stamp(std::time_t t, const char* format) {
  char text[16];
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// Checks `text` at `column` of `row`, one cell a character, in `colour`.
void ExpectCells(const TerminalSession& term, int column, int row, const std::string& text,
                 const Colour& colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    SCOPED_TRACE("column " + std::to_string(c) + " of row " + std::to_string(row));
    ScreenCell cell = term.Cell(c, row);
    EXPECT_EQ(cell.text, std::string(1, text[i]));
    EXPECT_EQ(cell.foreground, colour);
  }
}

TEST(Arpk01ArticleFileTest, AFileThatCannotBeMadeStopsTheProgramWithItsStatus) {
  TempDir dir;
  // DATA is a plain file, so DATA/D36_AART.XTR can be neither opened nor made.
  ASSERT_TRUE(WriteBytes(dir.Sub("DATA"), "not a folder\n"));
  std::map<std::string, std::string> env;
  if (const char* tz = std::getenv("TZ")) env["TZ"] = tz;  // the same clock as this test

  std::time_t before = std::time(nullptr);
  std::string error;
  auto term = StartArpk01(dir.path(), error, env);
  ASSERT_TRUE(term) << error;
  // The message whole, the cursor behind it: the frame is in.
  const std::regex failure("(Error (creating|opening) D36 file\\. Status = -?[0-9]+) *");
  ASSERT_TRUE(term->WaitUntil([&] {
    std::smatch m;
    std::string row = term->RowText(22);
    return std::regex_match(row, m, failure) && term->CursorRow() == 22 &&
           term->CursorColumn() == static_cast<int>(m.length(1)) + 1;
  })) << term->ScreenText();
  std::time_t after = std::time(nullptr);

  // Row 1: program code and title bright, date and time normal.
  ExpectCells(*term, 1, 1, "ARPK01  ", kBright);
  ExpectCells(*term, 10, 1, "Initialization program                  ", kBright);
  ExpectCells(*term, 55, 1, "Date:  ", kNormal);
  ExpectCells(*term, 71, 1, "-", kNormal);
  std::string row1 = term->RowText(1);
  EXPECT_EQ(row1.substr(8, 1), " ");
  EXPECT_EQ(row1.substr(49, 5), "     ");
  EXPECT_EQ(row1.substr(69, 1), " ");
  EXPECT_EQ(row1.substr(71, 1), " ");
  std::string date = row1.substr(61, 8);
  EXPECT_TRUE(date == Stamp(before, "%d-%m-%y") || date == Stamp(after, "%d-%m-%y")) << date;
  ExpectCells(*term, 62, 1, date, kNormal);
  std::string time = row1.substr(72, 8);
  ASSERT_TRUE(std::regex_match(time, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << time;
  if (Stamp(before, "%d") == Stamp(after, "%d")) {  // the time of the start, unless midnight fell
    EXPECT_GE(time, Stamp(before, "%H:%M:%S"));
    EXPECT_LE(time, Stamp(after, "%H:%M:%S"));
  }
  ExpectCells(*term, 73, 1, time, kNormal);

  // Row 2: the rule, normal.
  for (int column = 1; column <= 80; ++column) {
    SCOPED_TRACE("column " + std::to_string(column) + " of row 2");
    EXPECT_EQ(term->Cell(column, 2).text, "\u2500");
    EXPECT_EQ(term->Cell(column, 2).foreground, kNormal);
  }

  // Row 22: the message from column 1, the rest of the row cleared.
  std::string row22 = term->RowText(22);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(row22, m, failure)) << row22;
  const std::string message = m[1];
  ExpectCells(*term, 1, 22, message, kBright);
  EXPECT_EQ(row22.size(), 80u);
  EXPECT_TRUE(term->AltScreen());

  // The program waits for a key (the frame is drawn right before the wait);
  // after it, exit code 2 and the message on standard error, the terminal
  // given back.
  EXPECT_EQ(term->WaitExit(Duration::zero()), std::nullopt);
  term->SendText("x");
  EXPECT_EQ(term->WaitExit(), ExitStatus::Code(2)) << term->ScreenText();
  // On standard error, the file and the meaning too, and where to run it.
  EXPECT_EQ(term->Stderr(), message +
                                ": DATA/D36_AART.XTR: file not found\narpk01: there is no DATA "
                                "folder in " +
                                dir.path() + "; arpk01 runs in the folder that holds DATA/\n");
  EXPECT_FALSE(term->AltScreen());
  EXPECT_TRUE(term->CursorVisible());
  // Nothing was made: no pack list, DATA still the plain file.
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("D36PACK.TXT")));
  EXPECT_EQ(ReadBytes(dir.Sub("DATA")), "not a folder\n");
}

}  // namespace
}  // namespace arpk::testing
