// The record manager call's block and mappings; see far_request.h.
#include "recman/far_request.h"

namespace arpk {
namespace {

constexpr uint8_t kKeyLengthUnstated = 255;
// The record manager finds its own part of the position block here.
constexpr uint16_t kPositionBlockPrivateOffset = 38;

}  // namespace

FarRequest::~FarRequest() { UnmapAll(); }

void FarRequest::UnmapAll() {
  if (memory_ == nullptr) return;
  for (Mapping* m : {&data_, &position_, &key_, &block_at_, &status_at_}) {
    if (m->mapped) memory_->Unmap(m->pointer);
    m->mapped = false;
  }
}

void FarRequest::Bind(Mapping& m, std::span<uint8_t> bytes) {
  if (m.mapped && Same(m, bytes)) return;
  if (m.mapped) memory_->Unmap(m.pointer);
  m.bytes = bytes;
  m.pointer = memory_->Map(bytes);
  m.mapped = true;
}

void FarRequest::MapAfresh(FarMemory& memory, std::span<uint8_t> position_block,
                           std::span<uint8_t> data, std::span<uint8_t> key) {
  if (memory_ != &memory) {
    UnmapAll();
    memory_ = &memory;
  }
  Bind(data_, data);
  Bind(position_, position_block);
  Bind(key_, key);
  Bind(status_at_, status_word_);
  Bind(block_at_, block_);
  MakeAddresses();
}

void FarRequest::MakeAddresses() {
  // Offset word, then segment word.
  auto put_address = [this](int at, FarPointer address) {
    PutWord(&made_[at], address.offset);
    PutWord(&made_[at + 2], address.segment);
  };
  made_.fill(0);
  FarPointer position = position_.pointer;
  put_address(kDataAddressAt, data_.pointer);
  put_address(kPositionPrivateAt,
              FarPointer{static_cast<uint16_t>(position.offset + kPositionBlockPrivateOffset),
                         position.segment});
  put_address(kPositionAt, position);
  put_address(kKeyAt, key_.pointer);
  made_[kKeyLengthAt] = kKeyLengthUnstated;
  put_address(kStatusAddressAt, status_at_.pointer);
  PutWord(&made_[kInterfaceIdAt], kInterfaceId);
}

}  // namespace arpk
