// The lock diagnostics that LOCK=YES asks for, shown after every record
// manager request: " LOCKWAIT" at the start of row 2, and for a locking
// request "Active Lock" with the bell on row 25; with LOCKWAIT as the first
// argument a wait for a key, whose one code is written on row 2. LOCK and
// the first argument do not change during a run, so the first request
// decides once whether to show them and the walk pays nothing for it.
#pragma once

#include <cstdint>

#include "platform/console/console.h"
#include "platform/host/environment.h"
#include "recman/record_manager_call.h"

namespace arpk {

class LockDiagnostics final : public AfterRequest {
 public:
  LockDiagnostics(Console& console, const Environment& environment)
      : console_(console), environment_(environment) {}

  bool Done(int16_t operation) override;

 private:
  enum class Mode : uint8_t {
    kUndecided,
    kOff,          // LOCK is not exactly "YES"
    kShow,         // LOCK=YES
    kShowAndWait,  // LOCK=YES and the first argument is exactly "LOCKWAIT"
  };

  Console& console_;
  const Environment& environment_;
  Mode mode_ = Mode::kUndecided;
};

}  // namespace arpk
