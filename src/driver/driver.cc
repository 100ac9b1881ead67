// Placeholder until the driver lands.
#include "driver/driver.h"

#include "driver/program.h"
#include "platform/program_end.h"

namespace arpk {

void StartProgram(Program&) {}
void QuitProgram(Program&) {}
void RunProgram(Program& p) {
  StartProgram(p);
  QuitProgram(p);
  EndProgram(kExitNormal);
}

}  // namespace arpk
