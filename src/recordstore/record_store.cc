// Placeholder until the SQLite store lands: every request answers 1.
#include "recordstore/record_store.h"

namespace arpk {

struct RecordStore::Impl {};

RecordStore::RecordStore(std::string) : impl_(std::make_unique<Impl>()) {}
RecordStore::~RecordStore() = default;

int16_t RecordStore::Request(uint16_t, std::span<uint8_t>, std::span<uint8_t>, uint16_t&,
                             std::span<uint8_t>, int8_t) {
  return 1;
}

void RecordStore::Install(Interrupts&) {}

}  // namespace arpk
