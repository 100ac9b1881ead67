// Software interrupts, DOS services and far memory; see interrupts.h.
#include "platform/interrupts.h"

#include <algorithm>
#include <thread>

namespace arpk {

FarPointer FarMemory::Map(std::span<uint8_t> bytes) {
  uint16_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
    segments_[index] = bytes;
  } else {
    index = static_cast<uint16_t>(segments_.size());
    segments_.push_back(bytes);
  }
  return FarPointer{0, static_cast<uint16_t>(kFirstSegment + index)};
}

void FarMemory::Unmap(FarPointer p) {
  size_t index = static_cast<size_t>(p.segment - kFirstSegment);
  if (p.segment < kFirstSegment || index >= segments_.size()) return;
  segments_[index] = {};
  free_.push_back(static_cast<uint16_t>(index));
}

std::span<uint8_t> FarMemory::Resolve(FarPointer p, size_t length) const {
  if (p.segment < kFirstSegment) return {};
  size_t index = static_cast<size_t>(p.segment - kFirstSegment);
  if (index >= segments_.size()) return {};
  std::span<uint8_t> seg = segments_[index];
  if (seg.data() == nullptr || p.offset > seg.size() || length > seg.size() - p.offset) return {};
  return seg.subspan(p.offset, length);
}

std::span<uint8_t> FarMemory::ResolveUpTo(FarPointer p, size_t max_length) const {
  if (p.segment < kFirstSegment) return {};
  size_t index = static_cast<size_t>(p.segment - kFirstSegment);
  if (index >= segments_.size()) return {};
  std::span<uint8_t> seg = segments_[index];
  if (seg.data() == nullptr || p.offset >= seg.size()) return {};
  return seg.subspan(p.offset, std::min(max_length, seg.size() - p.offset));
}

Interrupts::Interrupts() {
  handlers_[0x21] = [this](Registers& r) { Dos(r); };
  handlers_[0x7F] = [this](Registers& r) {
    if (r.ax == 0x0200) {
      ++waits_;
      if (wait_.count() > 0) std::this_thread::sleep_for(wait_);
    }
  };
}

void Interrupts::Intr(uint8_t vector, Registers& regs) {
  if (handlers_[vector]) handlers_[vector](regs);
}

void Interrupts::Install(uint8_t vector, Handler handler, FarPointer entry) {
  handlers_[vector] = std::move(handler);
  vectors_[vector] = entry;
}

void Interrupts::Dos(Registers& r) {
  switch (r.ah()) {
    case 0x35: {
      FarPointer v = vectors_[r.al()];
      r.bx = v.offset;
      r.es = v.segment;
      break;
    }
    case 0x30:
      r.set_al(dos_major_);
      r.set_ah(dos_minor_);
      break;
    default:
      break;
  }
}

}  // namespace arpk
