// The progress line of artfile's long work (import, export, the copies): one
// line on standard error, rewritten in place, with the records done, the
// part of the input done when its size is known, and the rate. It is shown
// only where standard error is a terminal, first once the work has run for
// a moment, then at most a few times a second, and cleared at the end. The
// clock is read only every so many records, so the per-record cost is one
// counter. Messages of the work go through err(), which clears the line
// before them.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

namespace arpk {

struct ProgressSettings {
  bool terminal = false;  // standard error is a terminal; without it no line is shown
  std::chrono::milliseconds delay{500};     // first shown once the work has run this long
  std::chrono::milliseconds interval{250};  // shown again at most this often
  uint32_t check_every = 4096;              // records between two looks at the clock
};

// ARTFILE_PROGRESS=now (for tests) shows the line from the first record on.
ProgressSettings ProgressFromEnvironment(bool stderr_is_terminal, const char* setting);

class ProgressLine : private std::streambuf {
 public:
  // `what` names the work ("import"); `total` is the size of the input in
  // the unit of Step's `position` (bytes, records), 0 when unknown.
  ProgressLine(const ProgressSettings& settings, std::ostream& err, std::string what,
               uint64_t total);
  ~ProgressLine() { End(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` records so far, `position` of the total.
  void Step(uint64_t done, uint64_t position) {
    if (--countdown_ != 0) return;
    countdown_ = settings_.check_every;
    Check(done, position);
  }
  // Begins a stage of the work ("import, storing") whose `position` counts
  // up to `total` (0 when unknown); the rate is counted from here on. A
  // line already shown is shown again at the next step.
  void SetStage(std::string what, uint64_t total);
  // Clears the line when it was shown.
  void End();
  // Standard error for the messages of the work: the line, when shown, is
  // cleared before the first character.
  std::ostream& err() { return messages_; }

 private:
  using Clock = std::chrono::steady_clock;
  void Check(uint64_t done, uint64_t position);
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

  const ProgressSettings settings_;
  std::ostream& err_;
  std::string what_;
  uint64_t total_;
  Clock::time_point start_;
  Clock::time_point next_;
  uint64_t countdown_;
  bool shown_ = false;
  std::ostream messages_{this};
};

}  // namespace arpk
