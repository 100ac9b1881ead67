// The lock diagnostics; see lock_diagnostics.h.
#include "article/lock_diagnostics.h"

#include <optional>
#include <string>

#include "platform/host/settings.h"
#include "record_manager/operations.h"

namespace arpk {

bool LockDiagnostics::Done(int16_t operation) {
  if (mode_ == Mode::kUndecided) {
    if (!LockDiagnosticsSetting(environment_.Get(kLockVariable))) {
      mode_ = Mode::kOff;
    } else {
      mode_ = environment_.Argument(1) == "LOCKWAIT" ? Mode::kShowAndWait : Mode::kShow;
    }
  }
  if (mode_ == Mode::kOff) return false;
  ScreenBuffer& screen = console_.screen();
  screen.GotoXY(1, 2);
  screen.Write(" LOCKWAIT");
  if (operation <= kLockBias) return true;
  screen.GotoXY(1, 25);
  screen.Write("Active Lock\a");
  screen.ClrEol();
  if (mode_ != Mode::kShowAndWait) return true;
  console_.WaitForKey();
  screen.GotoXY(1, 2);
  // One code only: of an extended key the second code stays for the next read.
  screen.WriteChar(console_.ReadKey());
  return true;
}

}  // namespace arpk
