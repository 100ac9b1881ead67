// The record manager's operation codes, as the caller sends them in the
// parameter block's operation word and the stores answer them.
#pragma once

#include <cstdint>

namespace arpk {

// Operation codes; a get plus kLockBias asks for a single-record lock
// without wait.
enum StoreOperation : uint16_t {
  kOpOpen = 0,
  kOpClose = 1,
  kOpInsert = 2,
  kOpUpdate = 3,
  kOpDelete = 4,
  kOpGetEqual = 5,
  kOpGetNext = 6,
  kOpGetPrevious = 7,
  kOpGetLessThan = 10,
  kOpGetFirst = 12,
  kOpGetLast = 13,
  kOpCreate = 14,
  kOpStat = 15,  // the creation values and the record count, in the creation buffer layout
  kOpBeginTransaction = 19,
  kOpEndTransaction = 20,
  kOpAbortTransaction = 21,
  kOpUnlock = 27,
  // Removes a file that this store created and that holds no records, with
  // the file name in the key buffer like Create: 0 removed; 46 not created
  // by this store (or replaced since) or not empty; 85 open on a handle of
  // this store, or (shared store) in use by another's transaction; 12 gone.
  // For a tool undoing its own failed creation, as the record manager had
  // no operation to remove a file.
  kOpRemoveCreatedFile = 90,
  // Local store only, for a tool that fills a new file before anyone may
  // see it. Create Unplaced takes what Create takes and opens the new file
  // on the position block, under a hidden temporary name beside the real
  // one: 0 made and open; 59 a file of that name is there already (nothing
  // is made). Closing the handle removes the file again. Place Created
  // File, on that block outside a transaction, closes the handle, folding
  // its log into the file, and gives the file its real name in one step
  // that never replaces anything: 0 placed and closed (removable by Remove
  // Created File); 59 another program made a file of that name meanwhile:
  // that file is left alone, and the handle is open again on the unplaced
  // file, for the caller to read its records; on any other failure the
  // handle is closed and the temporary file removed.
  kOpCreateUnplaced = 91,
  kOpPlaceCreatedFile = 92,
  kLockBias = 200,
};

// The key number byte of an Open: its mode. Any other value answers 1.
enum OpenMode : int8_t {
  kOpenNormal = 0,
  kOpenReadOnly = -2,
};

}  // namespace arpk
