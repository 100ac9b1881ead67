// The program driver: the entry sequence, StartProgram, which switches to
// the text mode and draws the header (program code, title, date, time) and
// the rules on rows 2 and 22, and QuitProgram, the one orderly way out:
// quit title, work area cleared, screen cleared. The attribute is set only
// through ApplyTextAttributes, from BaseAttr and Highlight.
#include "driver/driver.h"

#include <string>
#include <string_view>

#include "article/article_file.h"
#include "driver/program.h"
#include "export/pack_list.h"
#include "platform/dos/program_end.h"
#include "screen/screen_frame.h"
#include "screen/stamps.h"

namespace arpk {
namespace {

constexpr const char* kProgramCode = "ARPK01  ";
constexpr const char* kRunningTitle = "Initialization program                  ";
constexpr const char* kQuitTitle = "Quit program                            ";
constexpr const char* kDateLabel = "Date:  ";
constexpr const char* kDateTimeSeparator = "-";
constexpr uint8_t kRuleChar = 196;  // a single horizontal line in code page 437
constexpr int16_t kRuleLength = 80;

static_assert(std::char_traits<char>::length(kRunningTitle) == 40);
static_assert(std::char_traits<char>::length(kQuitTitle) == 40);

void WriteAt(ScreenBuffer& screen, int column, int row, std::string_view text) {
  screen.GotoXY(column, row);
  screen.Write(text);
}

void SetHighlight(Program& p, bool on) {
  p.frame.Highlight = on;
  ApplyTextAttributes(p.frame);
}

}  // namespace

void StartProgram(Program& p) {
  ScreenBuffer& screen = p.console.screen();
  p.frame.BaseAttr = ScreenFrame::NormalAttr;
  p.console.TextMode();
  // Snow filtering would be switched off here. A terminal has no retrace
  // to wait for, so there is nothing to switch.
  MakeDateStamp(p.stamps);
  MakeTimeStamp(p.stamps);

  SetHighlight(p, true);
  WriteAt(screen, 1, 1, kProgramCode);
  WriteAt(screen, ScreenFrame::TitleColumn, ScreenFrame::TitleRow, kRunningTitle);
  SetHighlight(p, false);
  WriteAt(screen, 55, 1, kDateLabel);
  WriteAt(screen, 62, 1, p.stamps.DateText);
  WriteAt(screen, 71, 1, kDateTimeSeparator);
  WriteAt(screen, 73, 1, p.stamps.TimeText);
  std::string rule = RepeatChar(kRuleChar, kRuleLength);
  WriteAt(screen, 1, 2, rule);
  WriteAt(screen, 1, 22, rule);
  // Every text written from here on is bright.
  SetHighlight(p, true);
  // Opens the article file read-only, as the program only reads it
  // (creating it when missing); a failure ends the program inside the
  // access layer.
  p.article.KeyFromText = false;
  p.article.ActionCode = ActOpenReadOnly;
  ArticleFileAccess(p.article);
  ClearArticleRecord(p.article);
  p.frame.KeepHintRow = false;
}

void ShowQuitTitle(Program& p) {
  SetHighlight(p, true);
  WriteAt(p.console.screen(), ScreenFrame::TitleColumn, ScreenFrame::TitleRow, kQuitTitle);
}

void QuitProgram(Program& p) {
  ShowQuitTitle(p);
  ClearWorkArea(p.frame);
  // The close may take a while (a shared store); the title stands meanwhile.
  p.console.Present();
  p.article.ActionCode = ActClose;
  ArticleFileAccess(p.article);
  // Whatever the close reported, the cleared screen takes the current (bright) attribute.
  p.console.screen().ClrScr();
  // A close that failed wrote its message on row 22, which the clear has
  // wiped: the end says so on standard error, with the file failure's code.
  if (!p.article.CloseFailure.empty()) EndWithMessage(kExitFileFailed, p.article.CloseFailure);
}

void RunProgram(Program& p) {
  StartProgram(p);
  ExportPackList(p.pack_list);
  QuitProgram(p);
  EndProgram(kExitNormal);
}

}  // namespace arpk
