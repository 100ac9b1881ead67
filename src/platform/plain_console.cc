// Placeholder until the plain backend lands: no keys, nothing shown.
#include "platform/plain_console.h"

namespace arpk {
namespace {

class PlainConsole : public Console {
 public:
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return 13; }
  void WaitForKey() override {}
  void Present() override {}
  void Restore() override {}
};

}  // namespace

std::unique_ptr<Console> MakePlainConsole(int, int) { return std::make_unique<PlainConsole>(); }

}  // namespace arpk
