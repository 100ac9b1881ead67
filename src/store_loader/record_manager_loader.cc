// Loading the local or the shared store; see record_manager_loader.h.
#include "store_loader/record_manager_loader.h"

#include <cstdlib>

#include "postgres_store/pg_connection.h"
#include "postgres_store/shared_store.h"
#include "sqlite_store/record_store.h"

namespace arpk {

// An absent or empty setting selects the local store; otherwise the connection string and timeout
// are checked before a shared store is built. Either store is installed on the interrupts before
// its ownership passes to the caller, and refused settings leave the interrupts untouched.
StatusOr<std::chrono::milliseconds> CheckSharedSettings(const std::string& conninfo,
                                                        const char* timeout) {
  std::string unreadable;
  StatusOr<ConnectionPassword> password = ConnectionStringPassword(conninfo, &unreadable);
  if (!password.ok()) {
    return Status::Error(std::string(kSharedStoreVariable) + " is set, but " +
                         password.status().message());
  }
  if (*password == ConnectionPassword::kUnreadable) {
    return Status::Error(std::string(kSharedStoreVariable) +
                         " is not a connection string libpq can read: " + unreadable);
  }
  if (*password == ConnectionPassword::kNamed) {
    return Status::Error(
        std::string(kSharedStoreVariable) +
        " must not hold a password: put it in the password file (~/.pgpass) or PGPASSWORD");
  }
  return SharedTimeoutSetting(timeout ? std::optional<std::string>(timeout) : std::nullopt,
                              kDefaultReplyLimit);
}

StatusOr<std::unique_ptr<RecordRequests>> LoadRecordManager(
    const std::optional<std::string>& setting, const std::string& current_dir,
    Interrupts& interrupts, const std::string& program) {
  if (!setting || setting->empty()) {
    // The timeout variable is not read on this path, so a bad value there cannot stop a local
    // store from loading.
    auto store = std::make_unique<RecordStore>(current_dir);
    store->Install(interrupts);
    return store;
  }
  // The result of getenv may be null, which becomes an absent timeout and leaves
  // kDefaultReplyLimit to apply.
  StatusOr<std::chrono::milliseconds> limit =
      CheckSharedSettings(*setting, std::getenv(kSharedTimeoutVariable));
  if (!limit.ok()) return limit.status();
  // Both values are dereferenced only here, after the checks above have shown that each is
  // present.
  auto store = std::make_unique<SharedStore>(*setting, *limit, program);
  store->Install(interrupts);
  return store;
}

}  // namespace arpk
