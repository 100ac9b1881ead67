// The record manager's parameter block, as the caller lays it out and the
// store reads it: 28 bytes at DS:DX, words little-endian (byte_order.h), a
// far address as its offset word, then its segment word.
//    0  data buffer address       14  operation code
//    4  data length, in and out   16  key buffer address
//    6  position block + 38       20  key length byte (FFh: not stated)
//   10  position block address    21  key number byte (signed)
//   22  status word address       26  interface identifier 6176h
// The position block is the caller's 128 bytes that name an open file; the
// record manager keeps its own part from byte 38 on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace arpk {

constexpr size_t kParameterBlockLength = 28;
constexpr size_t kPositionBlockLength = 128;
constexpr uint16_t kParameterBlockInterfaceId = 0x6176;
constexpr uint8_t kKeyLengthUnstated = 0xFF;
constexpr uint16_t kPositionBlockPrivateOffset = 38;

// The caller's bytes that name an open file.
using PositionBlock = std::array<uint8_t, kPositionBlockLength>;

// Byte offsets in the block.
constexpr size_t kBlockDataAddressAt = 0;
constexpr size_t kBlockDataLengthAt = 4;
constexpr size_t kBlockPositionPrivateAt = 6;
constexpr size_t kBlockPositionAt = 10;
constexpr size_t kBlockOperationAt = 14;
constexpr size_t kBlockKeyAt = 16;
constexpr size_t kBlockKeyLengthAt = 20;
constexpr size_t kBlockKeyNumberAt = 21;
constexpr size_t kBlockStatusAddressAt = 22;
constexpr size_t kBlockInterfaceIdAt = 26;

}  // namespace arpk
