// The record manager a program loads: the shared store when the setting
// ARPK_SHARED_STORE holds a connection string, else the local store in the
// current folder. Programs above the interrupt layer see no difference.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/dos/interrupts.h"
#include "platform/host/settings.h"
#include "record_manager/record_requests.h"
#include "status/status.h"

namespace arpk {

// The setting that points the suite at a shared store: a libpq connection
// string without a password.
constexpr const char* kSharedStoreVariable = "ARPK_SHARED_STORE";
// How many seconds one round trip to the shared store waits for an answer
// is kSharedTimeoutVariable (platform/host/settings.h); 60 when unset or empty.

// The settings of a shared store: the connection string `conninfo` and the
// reply limit `timeout` (the value of ARPK_SHARED_TIMEOUT, or none). The
// limit, or why the settings cannot be used: a string libpq cannot read
// (with libpq's reason), one that holds a password (passwords belong in the password file or
// PGPASSWORD), or a timeout that is no number of seconds.
StatusOr<std::chrono::milliseconds> CheckSharedSettings(const std::string& conninfo,
                                                        const char* timeout);

// Installs the store and answers it (it must outlive the requests), or why
// it could not (see CheckSharedSettings; the timeout is read from the
// process's environment). An empty setting counts as none. The shared
// store's connections are named `program` (application_name) unless the
// setting names them.
StatusOr<std::unique_ptr<RecordRequests>> LoadRecordManager(
    const std::optional<std::string>& setting, const std::string& current_dir,
    Interrupts& interrupts, const std::string& program);

}  // namespace arpk
