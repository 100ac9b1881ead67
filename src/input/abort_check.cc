// The abort check, run once per record of the walk. With no key waiting it
// costs one key-waiting test of the console. A waiting key is taken, and
// lost unless it is Esc; Esc asks the abort question on row 24 with a
// one-character answer field holding N, asked again until the answer is Y
// or N. Y ends the program through QuitProgram with exit code 1; N leaves
// the abort hint on row 23 and returns.
#include "input/abort_check.h"

#include <string>

#include "platform/dos/program_end.h"

namespace arpk {
namespace {

constexpr const char* kAbortQuestion = "Do you want to abort this program  ? (Y,<N>)";
constexpr const char* kYesAnswer = "Y";
constexpr const char* kNoAnswer = "N";
constexpr int16_t kPromptRow = 24;
constexpr int16_t kAnswerLength = 1;

}  // namespace

void CheckAbort(AbortCheck& check) {
  if (!check.console.KeyPressed()) return;
  KeyPair& keys = check.keys;
  ScreenFrame& frame = check.frame;
  LineEditor& editor = check.editor;
  uint8_t scratch = 0;  // the character half; CharKey stays as it is
  ReadKeyPair(check.console, scratch, keys.ControlKey);
  if (keys.ControlKey != EscCode) return;

  frame.PromptText = kAbortQuestion;
  ShowPrompt(frame);
  std::string answer;
  do {
    // Every edit resets UpcaseInput, so each question sets it again.
    editor.ExitKeys.reset();
    editor.ExitKeys.set(EnterCode);
    answer = kNoAnswer;
    editor.UpcaseInput = true;
    EditField(editor, answer, frame.PromptColumn, kPromptRow, kAnswerLength);
    if (answer != kNoAnswer && answer != kYesAnswer) Beep(frame.screen);
  } while (answer != kNoAnswer && answer != kYesAnswer);
  ClearStatusRows(frame);

  if (answer == kYesAnswer) {
    check.quit();
    EndProgram(kExitAborted);
  }
  ShowAbortHint(frame);
}

}  // namespace arpk
