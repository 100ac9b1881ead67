// File outcomes and their run-time error numbers; see io_status.h.
#include "platform/dos/io_status.h"

#include <cerrno>
#include <cstring>

namespace arpk {

// Turns an errno value and the kind of operation into a run-time error number, joins it with a
// cause, and ends the program on request if the outcome is a failure. No branch gives 0, so
// FromErrno yields a failure even for errno 0.
RuntimeErrorNumber RuntimeNumberForErrno(int e, IoDirection direction) {
  // A table, one error a line.
  // clang-format off
  switch (e) {
    case ENOENT: return direction == IoDirection::kOpen ? kRtFileNotFound : kRtDiskRead;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kRtPathNotFound;
    case EMFILE:
    case ENFILE: return kRtTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return kRtAccessDenied;
    case EROFS: return kRtWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kRtDiskWrite;
    default:
      // EIO, for example, gives 101 while writing, 100 while reading and 5 while opening.
      return direction == IoDirection::kRead ? kRtDiskRead
             : direction == IoDirection::kWrite ? kRtDiskWrite
                                                : kRtAccessDenied;
  }
  // clang-format on
}

IoStatus IoStatus::FromErrno(int errno_value, IoDirection direction, const std::string& what) {
  return IoStatus(RuntimeNumberForErrno(errno_value, direction),
                  what + ": " + std::strerror(errno_value));
}

void IoStatus::RaiseIfFailed() const {
  // Throws, so code after this call runs only on success.
  if (!ok()) RuntimeError(number_, cause_);
}

}  // namespace arpk
