// The creation buffer a caller sends with Create and the store answers Stat
// in: a file part (record length, page size, number of keys, the record
// count that Stat answers, file flags) and one key part (position, length,
// flags, extended type, null value), words little-endian (byte_order.h).
// The values of the one key the stores keep are named here too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace arpk {

// Byte offsets in the buffer.
constexpr size_t kDefinitionRecordLength = 0;
constexpr size_t kDefinitionPageSize = 2;
constexpr size_t kDefinitionKeyCount = 4;
constexpr size_t kDefinitionRecordCount = 6;  // 32 bits; answered by Stat, not given at creation
constexpr size_t kDefinitionFileFlags = 10;
constexpr size_t kDefinitionKeyPosition = 16;
constexpr size_t kDefinitionKeyLength = 18;
constexpr size_t kDefinitionKeyFlags = 20;
constexpr size_t kDefinitionKeyType = 26;
constexpr size_t kDefinitionNullValue = 27;
// The file part and one key part: the least a creation buffer holds.
constexpr size_t kDefinitionMinLength = 32;

// The one key the stores keep: an 8-byte IEEE floating-point number.
constexpr uint16_t kKeyFlagsExtendedType = 0x0100;  // type in the extended type byte
constexpr uint8_t kKeyTypeIeeeFloat = 2;
constexpr uint16_t kKeyLength = 8;

}  // namespace arpk
