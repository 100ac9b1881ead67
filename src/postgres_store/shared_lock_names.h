// The names of record locks on the shared store. A record lock is a
// session advisory lock of the server in its two-number form (so the
// server drops it when the handle's connection ends): the first number
// tells the store's schema (the identifier of its lock-name table), the
// second is the lock name of one record, a number the table
// arpk_lock_keys hands out once for each (file, key) pair that is ever
// locked and keeps. So two records never share a lock, whatever their
// keys, and one record always has the same one.
#pragma once

#include <cstdint>

#include "record_manager/store_status.h"

namespace arpk {

struct SharedLockName {
  int32_t space = 0;
  int32_t id = 0;
  bool operator==(const SharedLockName&) const = default;
};

class SharedLockNames {
 public:
  virtual ~SharedLockNames() = default;
  // The lock name of the record with key `key` in file `file_id`, made on
  // first use; a status when the server could not be asked.
  virtual StoreStatus NameOf(int32_t file_id, double key, SharedLockName& name) = 0;
};

}  // namespace arpk
