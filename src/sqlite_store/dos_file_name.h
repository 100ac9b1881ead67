// The file name of an Open or Create: a DOS-style path in the key buffer,
// ended by a zero byte or by the end of the buffer, mapped to a host path
// under the store's current folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "record_manager/store_status.h"

namespace arpk {

// Sets `path` to the host path of the name in `key`; kStatusInvalidFileName
// for an empty name or one that cannot name a file (a control character, a
// slash, a wildcard, a colon other than after a drive letter, an empty
// folder name).
StoreStatus HostPathOfFileName(std::span<const uint8_t> key, const std::string& current_dir,
                               std::string& path);

}  // namespace arpk
