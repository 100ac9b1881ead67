// The abort check, run once per record of the walk. With no key waiting it
// costs one key-waiting test of the console. A waiting key is taken, and
// lost unless it is Esc; Esc asks the abort question on row 24 with a
// one-character answer field holding N, asked again until the answer is Y
// or N. Y ends the program through QuitProgram with exit code 1; N leaves
// the abort hint on row 23 and returns.
#include "input/abort_check.h"

#include <string>

#include "driver/driver.h"
#include "driver/program.h"
#include "input/key_reader.h"
#include "input/line_editor.h"
#include "platform/dos/program_end.h"
#include "screen/screen_frame.h"

namespace arpk {
namespace {

constexpr const char* kAbortQuestion = "Do you want to abort this program  ? (Y,<N>)";
constexpr const char* kYesAnswer = "Y";
constexpr const char* kNoAnswer = "N";
constexpr int16_t kPromptRow = 24;
constexpr int16_t kAnswerLength = 1;

}  // namespace

void CheckAbort(Program& p) {
  if (!p.console.KeyPressed()) return;
  uint8_t scratch = 0;  // the character half; CharKey stays as it is
  ReadKeyPair(p, scratch, p.keys.ControlKey);
  if (p.keys.ControlKey != EscCode) return;

  p.frame.PromptText = kAbortQuestion;
  ShowPrompt(p);
  std::string answer;
  do {
    // Every edit resets UpcaseInput, so each question sets it again.
    p.editor.ExitKeys.reset();
    p.editor.ExitKeys.set(EnterCode);
    answer = kNoAnswer;
    p.editor.UpcaseInput = true;
    EditField(p, answer, p.frame.PromptColumn, kPromptRow, kAnswerLength);
    if (answer != kNoAnswer && answer != kYesAnswer) Beep(p);
  } while (answer != kNoAnswer && answer != kYesAnswer);
  ClearStatusRows(p);

  if (answer == kYesAnswer) {
    QuitProgram(p);
    EndProgram(kExitAborted);
  }
  ShowAbortHint(p);
}

}  // namespace arpk
