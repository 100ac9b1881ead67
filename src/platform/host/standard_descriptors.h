// The standard streams a program may be started without. A process started
// with descriptor 0, 1 or 2 closed would hand that number to the next file
// it opens, and the screen or an error message written to "standard
// output" would then land in that file: an article file, a database
// connection. So both programs first occupy every closed one with something
// that behaves as closed: reading gives the end of input, writing fails.
#pragma once

#include "status/status.h"

namespace arpk {

// Occupies each of descriptors 0, 1 and 2 that is closed with /dev/null
// opened read-only (or, where /dev/null cannot be opened, the read end of
// a pipe without a writer). Call first thing in main, before anything opens
// a file. A failure says which one could not be occupied, and why.
Status OccupyClosedStandardDescriptors();

}  // namespace arpk
