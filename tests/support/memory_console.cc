// The scripted console for tests; see memory_console.h.
#include "support/memory_console.h"

namespace arpk {

void MemoryConsole::AddKeys(const std::string& keys, int after_polls) {
  long at = polls_ + after_polls;
  for (char c : keys) keys_.push_back(Key{static_cast<uint8_t>(c), at});
}

bool MemoryConsole::KeyPressed() {
  ++polls_;
  return Visible();
}

uint8_t MemoryConsole::ReadKey() {
  // A key not yet visible is waited for: the operator presses it later.
  if (keys_.empty()) throw ScriptExhausted();
  if (!Visible()) polls_ = keys_.front().visible_at_poll;
  snapshots_.push_back(screen());
  uint8_t code = keys_.front().code;
  keys_.pop_front();
  ++keys_read_;
  return code;
}

void MemoryConsole::WaitForKey() {
  if (keys_.empty()) throw ScriptExhausted();
  if (!Visible()) polls_ = keys_.front().visible_at_poll;
  snapshots_.push_back(screen());
}

}  // namespace arpk
