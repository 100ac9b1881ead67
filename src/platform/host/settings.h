// The settings the programs read from the environment, each through one
// parser of its own, so that a value is taken or refused the same way
// wherever it is read. A parser answers the value to use, the documented
// default when the setting is unset or empty, or a message that names the
// setting, the value and what it accepts; the program refuses to start on
// such a message before it opens any file or takes the terminal.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "status/status.h"

namespace arpk {

// ESCDELAY: milliseconds after an Esc that tell a lone Esc from a key
// sequence; whole milliseconds from 0 to 10000, 25 when unset.
inline constexpr const char* kEscDelayVariable = "ESCDELAY";
inline constexpr int kDefaultEscDelayMs = 25;
StatusOr<int> EscDelaySetting(const std::optional<std::string>& value);

// ARPK_SHARED_TIMEOUT: seconds a round trip to the shared store waits for
// the server's answer; a decimal number (digits, and a fraction after a
// point) above 0 and at most 3600, `unset` when unset.
inline constexpr const char* kSharedTimeoutVariable = "ARPK_SHARED_TIMEOUT";
StatusOr<std::chrono::milliseconds> SharedTimeoutSetting(const std::optional<std::string>& value,
                                                         std::chrono::milliseconds unset);

// LOCK: the lock diagnostics are on for exactly "YES", as the original
// program read it; any other value, or none, leaves them off.
inline constexpr const char* kLockVariable = "LOCK";
bool LockDiagnosticsSetting(const std::optional<std::string>& value);

}  // namespace arpk
