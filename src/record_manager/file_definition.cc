// Decoding and checking file definitions; see file_definition.h.
#include "record_manager/file_definition.h"

#include <algorithm>

#include "record_manager/byte_order.h"

namespace arpk {
namespace {

// Nothing is bounds-checked here: `offset` + 2 must lie within `bytes`, which DecodeFileDefinition
// ensures by testing the length first.
uint16_t Word(std::span<const uint8_t> bytes, size_t offset) {
  return LoadWord(bytes.data() + offset);
}

// Whole multiples of 512 up to 4096: 1536 passes, 1000 does not.
bool IsValidPageSize(uint16_t size) { return size >= 512 && size <= 4096 && size % 512 == 0; }

}  // namespace

// The record count in the buffer is passed over, since FileSpec has no field for it; RecordCountOf
// reads it.
FileSpec ReadFileDefinition(std::span<const uint8_t> definition) {
  FileSpec creation;
  creation.record_length = Word(definition, kDefinitionRecordLength);
  creation.page_size = Word(definition, kDefinitionPageSize);
  creation.key_count = Word(definition, kDefinitionKeyCount);
  creation.file_flags = Word(definition, kDefinitionFileFlags);
  creation.key_position = Word(definition, kDefinitionKeyPosition);
  creation.key_length = Word(definition, kDefinitionKeyLength);
  creation.key_flags = Word(definition, kDefinitionKeyFlags);
  creation.key_type = definition[kDefinitionKeyType];
  creation.null_value = definition[kDefinitionNullValue];
  return creation;
}

uint32_t RecordCountOf(std::span<const uint8_t> definition) {
  return static_cast<uint32_t>(LoadLittleEndian<4>(definition.data() + kDefinitionRecordCount));
}

// A short buffer leaves `creation` untouched, but a refused definition has already overwritten it,
// so use it only after kStatusOk.
StoreStatus DecodeFileDefinition(std::span<const uint8_t> definition, FileSpec& creation) {
  if (definition.size() < kDefinitionMinLength) return kStatusDataBufferShort;
  creation = ReadFileDefinition(definition);
  return CheckFileSpec(creation);
}

void EncodeFileDefinition(const FileSpec& creation, uint32_t record_count, std::span<uint8_t> out) {
  // Shifting puts the lowest byte first on any host: 0x0200 in two bytes becomes 00 02.
  auto put = [&](size_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  // Clears the bytes no field below covers; `out` must hold at least kDefinitionMinLength bytes,
  // and anything beyond them is kept.
  std::fill_n(out.begin(), kDefinitionMinLength, 0);
  put(kDefinitionRecordLength, creation.record_length, 2);
  put(kDefinitionPageSize, creation.page_size, 2);
  put(kDefinitionKeyCount, creation.key_count, 2);
  put(kDefinitionRecordCount, record_count, 4);
  put(kDefinitionFileFlags, creation.file_flags, 2);
  put(kDefinitionKeyPosition, creation.key_position, 2);
  put(kDefinitionKeyLength, creation.key_length, 2);
  put(kDefinitionKeyFlags, creation.key_flags, 2);
  out[kDefinitionKeyType] = creation.key_type;
  out[kDefinitionNullValue] = creation.null_value;
}

// The first failed test decides the status, so the order of the tests matters to callers.
StoreStatus CheckFileSpec(const FileSpec& creation) {
  if (creation.record_length == 0) return kStatusRecordLengthError;
  if (!IsValidPageSize(creation.page_size)) return kStatusPageSizeError;
  // A record lies on one page.
  if (creation.record_length > creation.page_size) return kStatusRecordLengthError;
  if (creation.key_count != 1) return kStatusCreateError;
  if (creation.key_flags != kKeyFlagsExtendedType || creation.key_type != kKeyTypeIeeeFloat ||
      creation.key_length != kKeyLength)
    return kStatusKeyTypeError;
  // Position 0 needs its own test: with an 8-byte key the sum would be 7 and could pass. In a
  // 100-byte record position 93 just fits (92 + 8 = 100), 94 does not.
  if (creation.key_position < 1 ||
      creation.key_position - 1 + creation.key_length > creation.record_length)
    return kStatusKeyTypeError;
  if (creation.file_flags != 0) return kStatusCreateError;
  return kStatusOk;
}

}  // namespace arpk
