// The outcome of a file operation of the platform: success, or the run-time
// error number the original run-time library gave for it with a cause for
// people ("D36PACK.TXT: No space left on device"). Operating-system errors
// become run-time error numbers in one function, RuntimeNumberForErrno; any
// other failure names its number from RuntimeErrorNumber, never a bare int.
// It must be looked at: dropping one would let a failed write pass.
#pragma once

#include <string>

#include "platform/dos/program_end.h"

namespace arpk {

enum class IoDirection { kOpen, kRead, kWrite };

// The run-time error number for an errno value met while opening, reading
// or writing a file.
RuntimeErrorNumber RuntimeNumberForErrno(int errno_value, IoDirection direction);

class [[nodiscard]] IoStatus {
 public:
  static IoStatus Ok() { return IoStatus(); }
  static IoStatus FromErrno(int errno_value, IoDirection direction, const std::string& what);
  static IoStatus Error(RuntimeErrorNumber runtime_number, std::string cause) {
    return IoStatus(runtime_number, std::move(cause));
  }

  bool ok() const { return number_ == 0; }
  int runtime_number() const { return number_; }
  const std::string& cause() const { return cause_; }

  // Ends the program with this run-time error unless it is a success.
  void RaiseIfFailed() const;

 private:
  IoStatus() = default;
  IoStatus(RuntimeErrorNumber number, std::string cause) : number_(number), cause_(std::move(cause)) {}
  int number_ = 0;
  std::string cause_;
};

}  // namespace arpk
