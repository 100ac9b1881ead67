// The record manager a program loads: the shared store when the setting
// ARPK_SHARED_STORE holds a connection string, else the local store in the
// current folder. Programs above the interrupt layer see no difference.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/interrupts.h"
#include "recordstore/record_requests.h"

namespace arpk {

// The setting that points the suite at a shared store: a libpq connection
// string without a password.
constexpr const char* kSharedStoreVariable = "ARPK_SHARED_STORE";

// Installs the store and answers it (it must outlive the requests), or
// null with `error` set: a setting that libpq cannot read or that holds a
// password (passwords belong in the password file or PGPASSWORD). An empty
// setting counts as none.
std::unique_ptr<RecordRequests> LoadRecordManager(const std::optional<std::string>& setting,
                                                  const std::string& current_dir,
                                                  Interrupts& interrupts, std::string& error);

}  // namespace arpk
