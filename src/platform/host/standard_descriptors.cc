// Occupying closed standard streams; see standard_descriptors.h.
#include "platform/host/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace arpk {
namespace {

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// A descriptor that reads as the end of input and refuses writes, or -1.
int ClosedLookalike() {
  int fd = open("/dev/null", O_RDONLY);
  if (fd >= 0) return fd;
  int ends[2];
  if (pipe(ends) != 0) return -1;
  close(ends[1]);  // no writer: reading gives the end of input
  return ends[0];
}

}  // namespace

Status OccupyClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!IsClosed(fd)) continue;
    // The lower ones are open by now, so the new descriptor is usually `fd`.
    int made = ClosedLookalike();
    if (made >= 0 && made != fd) {
      int moved = dup2(made, fd);
      close(made);
      made = moved;
    }
    if (made != fd) {
      return Status::Error("cannot occupy closed descriptor " + std::to_string(fd) + ": " +
                           std::strerror(errno));
    }
  }
  return Status::Ok();
}

}  // namespace arpk
