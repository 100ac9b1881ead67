// The system clock: local date and time. Tests set it.
#pragma once

namespace arpk {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
};

// Local time of the host.
class SystemClock : public Clock {
 public:
  DateTime Now() override;
};

// A clock that shows whatever the test set.
class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t = {}) : now_(t) {}
  void Set(DateTime t) { now_ = t; }
  DateTime Now() override { return now_; }

 private:
  DateTime now_;
};

}  // namespace arpk
