// Loading the local or the shared store; see record_manager_loader.h.
#include "sharedstore/record_manager_loader.h"

#include "recordstore/record_store.h"
#include "sharedstore/pg_connection.h"
#include "sharedstore/shared_store.h"

namespace arpk {

// Chooses between two stores behind one interface, installs the chosen one on the interrupts and
// hands its ownership to the caller. A non-empty setting is checked before the shared store is
// built, so a refused one installs nothing and does not fall back to the local store.
std::unique_ptr<RecordRequests> LoadRecordManager(const std::optional<std::string>& setting,
                                                  const std::string& current_dir,
                                                  Interrupts& interrupts, std::string& error) {
  if (!setting || setting->empty()) {
    auto store = std::make_unique<RecordStore>(current_dir);
    store->Install(interrupts);
    return store;
  }
  bool valid = false;
  bool holds_password = ConnectionStringHoldsPassword(*setting, valid);
  // Tested first because holds_password is also false when the string could not be parsed.
  if (!valid) {
    error = std::string(kSharedStoreVariable) + " is not a connection string libpq can read";
    return nullptr;
  }
  if (holds_password) {
    error = std::string(kSharedStoreVariable) +
            " must not hold a password: put it in the password file (~/.pgpass) or PGPASSWORD";
    return nullptr;
  }
  auto store = std::make_unique<SharedStore>(*setting);
  store->Install(interrupts);
  return store;
}

}  // namespace arpk
