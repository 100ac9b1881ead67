// The console for tests: keys come from a script, the screen stays in the
// buffer, and every wait for a key leaves a snapshot of the screen. Keys can
// be scheduled to arrive only after a number of KeyPressed polls, which is
// how a test presses Esc in the middle of a walk.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console/console.h"

namespace arpk {

// Thrown when the program waits for a key that the script does not hold:
// a test that forgot a key, or a program that asks once too often.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("memory console: no more scripted keys") {}
};

class MemoryConsole : public Console {
 public:
  // Queues the codes of `keys` (0 then the extended code for an extended
  // key); they become visible once KeyPressed has been called `after_polls`
  // more times.
  void AddKeys(const std::string& keys, int after_polls = 0);

  bool KeyPressed() override;
  uint8_t ReadKey() override;
  void WaitForKey() override;
  void Present() override { ++presents_; }
  void Restore() override { restored_ = true; }

  // What the console was asked.
  const std::vector<ScreenBuffer>& snapshots() const { return snapshots_; }
  int polls() const { return polls_; }
  int keys_read() const { return keys_read_; }
  int presents() const { return presents_; }
  bool restored() const { return restored_; }
  // Codes still queued, visible or not.
  size_t keys_left() const { return keys_.size(); }

 private:
  struct Key {
    uint8_t code;
    long visible_at_poll;
  };
  bool Visible() const { return !keys_.empty() && keys_.front().visible_at_poll <= polls_; }

  std::deque<Key> keys_;
  std::vector<ScreenBuffer> snapshots_;
  long polls_ = 0;
  int keys_read_ = 0;
  int presents_ = 0;
  bool restored_ = false;
};

}  // namespace arpk
