// Software interrupts and DOS services; see interrupts.h.
#include "platform/interrupts.h"

#include <thread>

namespace arpk {

namespace {
constexpr uint8_t kDosVector = 0x21;
constexpr uint8_t kGetVector = 0x35;
}  // namespace

// Reached from Map, which has already raised the generation, when no returned segment is free. The
// zero pushed to free_ is only room, not a free entry: it keeps free_ as long as segments_, so
// Unmap can store an index without growing it.
FarPointer FarMemory::MapOnNewSegment(std::span<uint8_t> bytes) {
  auto index = static_cast<uint16_t>(segments_.size());
  segments_.push_back(bytes);
  free_.push_back(0);
  return FarPointer{0, static_cast<uint16_t>(kFirstSegment + index)};
}

Interrupts::Interrupts() {
  handlers_[kDosVector] = [this](Registers& r) { Dos(r); };
  handlers_[0x7F] = [this](Registers& r) {
    if (r.ax == 0x0200) {
      // Counted even when the wait is set to zero.
      ++waits_;
      if (wait_.count() > 0) std::this_thread::sleep_for(wait_);
    }
  };
}

void Interrupts::Intr(uint8_t vector, Registers& regs) {
  if (handlers_[vector]) handlers_[vector](regs);
}

void Interrupts::Install(uint8_t vector, Handler handler, FarPointer entry) {
  // From here DosGetVector must ask the new handler instead of reading the table.
  if (vector == kDosVector) own_dos_ = false;
  handlers_[vector] = std::move(handler);
  vectors_[vector] = entry;
}

FarPointer Interrupts::DosGetVectorByInterrupt(uint8_t vector) {
  Registers regs;
  // Vector 7Fh gives AX 357Fh.
  regs.ax = static_cast<uint16_t>(kGetVector << 8 | vector);
  Intr(kDosVector, regs);
  return FarPointer{regs.bx, regs.es};
}

void Interrupts::Dos(Registers& r) {
  switch (r.ah()) {
    case kGetVector: {
      FarPointer v = vectors_[r.al()];
      r.bx = v.offset;
      r.es = v.segment;
      break;
    }
    case 0x30:
      // Version 6.22 gives AX 1606h.
      r.set_al(dos_major_);
      r.set_ah(dos_minor_);
      break;
    default:
      break;
  }
}

}  // namespace arpk
