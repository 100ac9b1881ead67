// The progress line; see progress.h.
#include "tools/artfile/progress.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "tools/artfile/value_text.h"

namespace arpk {

ProgressSettings ProgressFromEnvironment(bool stderr_is_terminal, const char* setting) {
  ProgressSettings settings;
  settings.terminal = stderr_is_terminal;
  // Only the exact text "now" counts; null or other text keeps the default delay and check
  // interval.
  if (setting && std::strcmp(setting, "now") == 0) {
    settings.delay = std::chrono::milliseconds(0);
    settings.check_every = 1;
  }
  return settings;
}

ProgressLine::ProgressLine(const ProgressSettings& settings, std::ostream& err, std::string what,
                           uint64_t total)
    : settings_(settings),
      err_(err),
      what_(std::move(what)),
      total_(total),
      start_(Clock::now()),
      next_(start_ + settings.delay),
      // Without a terminal the clock is never read.
      countdown_(settings.terminal ? std::max<uint32_t>(settings.check_every, 1)
                                   : std::numeric_limits<uint64_t>::max()) {}

// Reached from Step when its countdown runs out; returns without output until next_ is due.
void ProgressLine::Check(uint64_t done, uint64_t position) {
  const Clock::time_point now = Clock::now();
  if (now < next_) return;
  next_ = now + settings_.interval;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = "\rartfile: " + what_ + ": " + CountOf(done, "record");
  // A total of 0 would divide by zero, so the part is left out. Position 50 of 200 gives 25%; one
  // past the total stays at 100%.
  if (total_ > 0)
    line += ", " + std::to_string(std::min<uint64_t>(position, total_) * 100 / total_) +
            "% of the input";
  // With no delay, the first check may find no time elapsed to divide by.
  if (seconds > 0)
    line += ", " + std::to_string(static_cast<uint64_t>(done / seconds)) + " records/s";
  line += "\x1b[K";  // the rest of a longer line before it
  err_ << line << std::flush;
  shown_ = true;
}

// While no line is shown next_ stays as it was, so a new stage doesn't restart the initial delay.
void ProgressLine::SetStage(std::string what, uint64_t total) {
  what_ = std::move(what);
  total_ = total;
  start_ = Clock::now();
  if (shown_) next_ = start_;  // a line on show names the new stage at the next step
}

// Clearing shown_ makes repeated calls harmless: each message write and the destructor come
// through here.
void ProgressLine::End() {
  if (!shown_) return;
  shown_ = false;
  err_ << "\r\x1b[K" << std::flush;
}

// messages_ uses this object as its buffer, with no put area, so single characters arrive here.
// not_eof keeps a successful call with eof from reading as failure.
int ProgressLine::overflow(int c) {
  End();
  if (c != traits_type::eof()) err_.put(static_cast<char>(c));
  return err_ ? traits_type::not_eof(c) : traits_type::eof();
}

// Returning 0 tells messages_ that the write failed.
std::streamsize ProgressLine::xsputn(const char* s, std::streamsize n) {
  End();
  err_.write(s, n);
  return err_ ? n : 0;
}

// Flushing leaves a shown line in place.
int ProgressLine::sync() {
  err_.flush();
  return err_ ? 0 : -1;
}

}  // namespace arpk
