// Decoding and checking file definitions; see file_definition.h.
#include "recordstore/file_definition.h"

#include <algorithm>

namespace arpk {
namespace {

// Converts file definitions between little-endian bytes and a FileSpec. Decoding takes the fields
// from fixed offsets and ends in the check of the whole spec, while encoding writes the same
// offsets plus the record count and checks nothing. Field reads do not test the span's length, so
// it must be known beforehand; the bytes 00 02 read as 512.
uint16_t Word(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Multiples of 512 up to 4096 pass, such as 1536; 0, 768 and 4608 fail.
bool IsValidPageSize(uint16_t size) { return size >= 512 && size <= 4096 && size % 512 == 0; }

}  // namespace

StoreStatus DecodeFileDefinition(std::span<const uint8_t> definition, FileSpec& spec) {
  if (definition.size() < kDefinitionMinLength) return kStatusDataBufferShort;
  spec.record_length = Word(definition, kDefinitionRecordLength);
  spec.page_size = Word(definition, kDefinitionPageSize);
  spec.key_count = Word(definition, kDefinitionKeyCount);
  spec.file_flags = Word(definition, kDefinitionFileFlags);
  spec.key_position = Word(definition, kDefinitionKeyPosition);
  spec.key_length = Word(definition, kDefinitionKeyLength);
  spec.key_flags = Word(definition, kDefinitionKeyFlags);
  spec.key_type = definition[kDefinitionKeyType];
  spec.null_value = definition[kDefinitionNullValue];
  // The spec is filled before it is checked, so after a failure here it holds the rejected values.
  return CheckFileSpec(spec);
}

void EncodeFileDefinition(const FileSpec& spec, uint32_t record_count, std::span<uint8_t> out) {
  auto put = [&](size_t offset, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  // Bytes that no field covers go out as zero. The caller must supply at least
  // kDefinitionMinLength bytes.
  std::fill_n(out.begin(), kDefinitionMinLength, 0);
  put(kDefinitionRecordLength, spec.record_length, 2);
  put(kDefinitionPageSize, spec.page_size, 2);
  put(kDefinitionKeyCount, spec.key_count, 2);
  put(kDefinitionRecordCount, record_count, 4);
  put(kDefinitionFileFlags, spec.file_flags, 2);
  put(kDefinitionKeyPosition, spec.key_position, 2);
  put(kDefinitionKeyLength, spec.key_length, 2);
  put(kDefinitionKeyFlags, spec.key_flags, 2);
  out[kDefinitionKeyType] = spec.key_type;
  out[kDefinitionNullValue] = spec.null_value;
}

StoreStatus CheckFileSpec(const FileSpec& spec) {
  if (spec.record_length == 0) return kStatusRecordLengthError;
  if (!IsValidPageSize(spec.page_size)) return kStatusPageSizeError;
  // A record lies on one page.
  if (spec.record_length > spec.page_size) return kStatusRecordLengthError;
  if (spec.key_count != 1) return kStatusCreateError;
  if (spec.key_flags != kKeyFlagsExtendedType || spec.key_type != kKeyTypeIeeeFloat ||
      spec.key_length != kKeyLength)
    return kStatusKeyTypeError;
  // Positions count from 1. With an 8-byte key in a 100-byte record, 93 passes (92 + 8 = 100) and
  // 94 fails.
  if (spec.key_position < 1 || spec.key_position - 1 + spec.key_length > spec.record_length)
    return kStatusKeyTypeError;
  if (spec.file_flags != 0) return kStatusCreateError;
  return kStatusOk;
}

}  // namespace arpk
