// How a request becomes an operation on a handle, for the local and the
// shared store alike: the lock bias, the operations that need an open
// handle, the key number and the caller's buffers are checked here, and the
// work handed to the store's handle. What a store and its handle must offer
// is said by the concepts Store and StoreHandle (store_concept.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "record_manager/block_layout.h"
#include "record_manager/file_definition.h"
#include "record_manager/file_definition_layout.h"
#include "record_manager/operations.h"
#include "record_manager/record_cursor.h"
#include "record_manager/store_concept.h"
#include "record_manager/store_status.h"

namespace arpk {

// The read a get operation asks for; false for any other operation.
bool AsReadKind(uint16_t operation, ReadKind& kind);

template <StoreHandle File>
StoreStatus DispatchGet(File& file, ReadKind kind, bool lock, std::span<uint8_t> data,
                        uint16_t stated_length, uint16_t& data_length, std::span<uint8_t> key) {
  uint16_t record_length = file.creation().record_length;
  if (std::min<size_t>(data.size(), stated_length) < record_length) return kStatusDataBufferShort;
  if (key.size() < kKeyLength) return kStatusKeyBufferShort;
  StoreStatus status = file.Get(kind, lock, key.data(), data.data());
  if (status == kStatusOk) data_length = record_length;
  return status;
}

template <StoreHandle File>
StoreStatus DispatchStat(File& file, std::span<uint8_t> data, uint16_t& data_length) {
  const size_t room = std::min<size_t>(data.size(), data_length);
  data_length = 0;
  if (room < kDefinitionMinLength) return kStatusDataBufferShort;
  uint32_t count = 0;
  StoreStatus status = file.CountRecords(count);
  if (status != kStatusOk) return status;
  EncodeFileDefinition(file.creation(), count, data);
  data_length = kDefinitionMinLength;
  return kStatusOk;
}

template <StoreHandle File>
StoreStatus DispatchWrite(File& file, uint16_t operation, std::span<const uint8_t> data,
                          uint16_t data_length) {
  if (operation == kOpDelete) return file.Delete();
  uint16_t record_length = file.creation().record_length;
  if (data_length != record_length) return kStatusRecordLengthError;
  if (data.size() < record_length) return kStatusDataBufferShort;
  return operation == kOpInsert ? file.Insert(data.data()) : file.Update(data.data());
}

// Whether a request that opens a file may open it on `position_block`: a
// block too short, 3; one still naming an open handle (which would lose
// that handle), 1.
template <Store S>
StoreStatus CheckFreeBlock(S& store, std::span<uint8_t> position_block) {
  if (position_block.size() < kPositionBlockLength) return kStatusFileNotOpen;
  if (store.Find(position_block) != nullptr) return kStatusInvalidOperation;
  return kStatusOk;
}

// Open's checks, the same for every store, before the store opens the
// file: the block (CheckFreeBlock); a mode other than kOpenNormal and
// kOpenReadOnly, 1.
template <Store S>
StoreStatus DispatchOpen(S& store, std::span<uint8_t> position_block, std::span<const uint8_t> key,
                         int8_t key_number) {
  if (StoreStatus status = CheckFreeBlock(store, position_block); status != kStatusOk)
    return status;
  if (key_number != kOpenNormal && key_number != kOpenReadOnly) return kStatusInvalidOperation;
  return store.Open(position_block, key, key_number == kOpenReadOnly);
}

template <Store S>
StoreStatus DispatchRequest(S& store, uint16_t operation, std::span<uint8_t> position_block,
                            std::span<uint8_t> data, uint16_t& data_length, std::span<uint8_t> key,
                            int8_t key_number) {
  ReadKind kind{};
  if (operation < kLockBias && AsReadKind(operation, kind)) {
    // A plain read, as every step of a walk is: the checks of the general
    // path below, in its order, without its dispatch.
    uint16_t stated_length = data_length;
    data_length = 0;
    auto* file = store.Find(position_block);
    if (file == nullptr) return kStatusFileNotOpen;
    if (key_number != 0) return kStatusInvalidKeyNumber;
    return DispatchGet(*file, kind, false, data, stated_length, data_length, key);
  }

  bool lock = operation >= kLockBias;
  uint16_t op = lock ? static_cast<uint16_t>(operation - kLockBias) : operation;
  bool is_read = AsReadKind(op, kind);
  if (lock && !is_read) return kStatusInvalidOperation;

  switch (op) {
    case kOpCreate:
      return store.Create(data.first(std::min<size_t>(data.size(), data_length)), key);
    case kOpOpen:
      return DispatchOpen(store, position_block, key, key_number);
    case kOpRemoveCreatedFile:
      return store.RemoveCreated(key);
    case kOpClose:
    case kOpInsert:
    case kOpUpdate:
    case kOpDelete:
    case kOpUnlock:
    case kOpBeginTransaction:
    case kOpEndTransaction:
    case kOpAbortTransaction:
    case kOpStat:
      break;
    default:
      if (!is_read) return kStatusInvalidOperation;
  }

  // A get answers the length of the data it returns: none unless it
  // succeeds.
  uint16_t stated_length = data_length;
  if (is_read) data_length = 0;
  auto* file = store.Find(position_block);
  if (file == nullptr) return kStatusFileNotOpen;
  switch (op) {
    case kOpClose:
      store.Close(position_block);
      return kStatusOk;
    case kOpBeginTransaction:
      return file->BeginTransaction();
    case kOpEndTransaction:
      return file->EndTransaction();
    case kOpAbortTransaction:
      return file->AbortTransaction();
    case kOpStat:
      return DispatchStat(*file, data, data_length);
    default:
      break;
  }
  // The rest work on a key path; a file has key 0 only.
  if (key_number != 0) return kStatusInvalidKeyNumber;
  if (is_read) return DispatchGet(*file, kind, lock, data, stated_length, data_length, key);
  if (op == kOpUnlock) {
    file->Unlock();
    return kStatusOk;
  }
  return DispatchWrite(*file, op, data, data_length);
}

}  // namespace arpk
