// The definition a record file is created with: the creation buffer a
// caller sends with Create (record length, page size, keys and the key's
// position, length, flags and type, little-endian), and the checks that
// keep a definition to what this store can honour: fixed-length records
// with one unique key, an 8-byte IEEE floating-point number inside the
// record. The same values are kept in the file and checked when it opens.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "record_manager/file_definition_layout.h"
#include "record_manager/store_status.h"

namespace arpk {

struct FileSpec {
  uint16_t record_length = 0;
  uint16_t page_size = 0;
  uint16_t key_count = 0;
  uint16_t file_flags = 0;
  uint16_t key_position = 0;  // counted from 1
  uint16_t key_length = 0;
  uint16_t key_flags = 0;
  uint8_t key_type = 0;  // extended key type
  uint8_t null_value = 0;

  // Offset of the key in the record, counted from 0.
  size_t key_offset() const { return key_position - 1u; }
  // The key value of a record in the stored form.
  double KeyOf(const uint8_t* record) const {
    double key;
    std::memcpy(&key, record + key_offset(), sizeof key);
    return key;
  }
};

// The values of a creation buffer of at least kDefinitionMinLength bytes,
// as they stand: unchecked.
FileSpec ReadFileDefinition(std::span<const uint8_t> definition);

// The record count of a Stat's answer, in the same layout (at least
// kDefinitionMinLength bytes).
uint32_t RecordCountOf(std::span<const uint8_t> definition);

// Reads the creation buffer into `creation` and checks it (CheckFileSpec);
// kStatusDataBufferShort when it is shorter than kDefinitionMinLength.
StoreStatus DecodeFileDefinition(std::span<const uint8_t> definition, FileSpec& creation);

// Writes `creation` and `record_count` into the first kDefinitionMinLength
// bytes of `out` in the creation buffer layout, the other bytes zero.
void EncodeFileDefinition(const FileSpec& creation, uint32_t record_count, std::span<uint8_t> out);

// kStatusOk for a definition this store can honour, else the status that
// names the first value it cannot: record length 28, page size 24, number
// of keys 25, key position, length, flags or type 29, file flags 25.
StoreStatus CheckFileSpec(const FileSpec& creation);

}  // namespace arpk
