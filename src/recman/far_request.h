// The parameter block, the status word and the far mappings of the record
// manager call, kept from one request to the next. A walk hands the same
// record buffer, position block and key buffer to every request, so each
// stays mapped while the same bytes come back, and the block's addresses
// stay made; a buffer that differs from the last one is mapped afresh. The
// block and the status word belong to this object and are mapped once.
// Every request still finds its block whole: it is copied from the made
// addresses before each request, whatever the last record manager left in
// it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/interrupts.h"

namespace arpk {

constexpr int kParameterBlockSize = 28;
constexpr int kPositionBlockSize = 128;
constexpr uint16_t kInterfaceId = 0x6176;

class FarRequest {
 public:
  using Block = std::array<uint8_t, kParameterBlockSize>;

  FarRequest() = default;
  // Gives the mappings back; the FarMemory must still exist (it belongs to
  // the platform, which outlives the Program holding this).
  ~FarRequest();
  FarRequest(const FarRequest&) = delete;
  FarRequest& operator=(const FarRequest&) = delete;

  // Makes the block for a request on these buffers in `memory`: every byte
  // as the record manager must find it, the status word 0. Returns the
  // block's far address. Inline: a walk makes one for every record.
  FarPointer Prepare(FarMemory& memory, std::span<uint8_t> position_block, std::span<uint8_t> data,
                     uint16_t data_length, uint16_t operation, std::span<uint8_t> key,
                     uint8_t key_number) {
    if (!Maps(memory, position_block, data, key)) MapAfresh(memory, position_block, data, key);
    block_ = made_;
    PutWord(&block_[kDataLengthAt], data_length);
    PutWord(&block_[kOperationAt], operation);
    block_[kKeyNumberAt] = key_number;
    status_word_ = {};
    return block_at_.pointer;
  }

  // The data length the record manager left in the block, and the status.
  uint16_t DataLength() const { return GetWord(&block_[kDataLengthAt]); }
  uint16_t Status() const { return GetWord(status_word_.data()); }

  static constexpr int kDataAddressAt = 0;
  static constexpr int kDataLengthAt = 4;
  static constexpr int kPositionPrivateAt = 6;
  static constexpr int kPositionAt = 10;
  static constexpr int kOperationAt = 14;
  static constexpr int kKeyAt = 16;
  static constexpr int kKeyLengthAt = 20;
  static constexpr int kKeyNumberAt = 21;
  static constexpr int kStatusAddressAt = 22;
  static constexpr int kInterfaceIdAt = 26;

 private:
  struct Mapping {
    std::span<uint8_t> bytes;
    FarPointer pointer;
    bool mapped = false;
  };

  static bool Same(const Mapping& m, std::span<uint8_t> bytes) {
    return m.bytes.data() == bytes.data() && m.bytes.size() == bytes.size();
  }
  // True when the mappings in `memory` are those of these buffers.
  bool Maps(const FarMemory& memory, std::span<uint8_t> position_block, std::span<uint8_t> data,
            std::span<uint8_t> key) const {
    return memory_ == &memory && Same(data_, data) && Same(position_, position_block) &&
           Same(key_, key);
  }
  void MapAfresh(FarMemory& memory, std::span<uint8_t> position_block, std::span<uint8_t> data,
                 std::span<uint8_t> key);
  // Maps `bytes` in `m` unless `m` maps them already.
  void Bind(Mapping& m, std::span<uint8_t> bytes);
  void MakeAddresses();
  void UnmapAll();

  // Words little-endian; on a little-endian host one move each.
  static void PutWord(uint8_t* at, uint16_t value) {
    if constexpr (std::endian::native != std::endian::little)
      value = static_cast<uint16_t>(value << 8 | value >> 8);
    std::memcpy(at, &value, 2);
  }
  static uint16_t GetWord(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    if constexpr (std::endian::native != std::endian::little)
      value = static_cast<uint16_t>(value << 8 | value >> 8);
    return value;
  }

  FarMemory* memory_ = nullptr;
  Mapping data_, position_, key_, block_at_, status_at_;
  // The block with its addresses, interface identifier and key length made;
  // the data length, operation and key number go in per request.
  Block made_{};
  Block block_{};
  std::array<uint8_t, 2> status_word_{};
};

}  // namespace arpk
