// The cursor's operations (record_cursor.h), compiled once for each store,
// in the file that defines its rows, so that a read reaches them directly:
//   #include "record_manager/record_cursor_impl.h"
//   template class RecordCursor<RecordFile>;
#pragma once

#include <cmath>
#include <cstring>

#include "record_manager/record_cursor.h"

namespace arpk {

// Turns a handle's reads and writes into calls on the store's rows, and changes the position only
// once such a call has answered kStatusOk. Plain and locked reads both end in ReadPlain, so one
// place makes the record read current. Writes ask CheckWritable before anything else. Update and
// Delete then need current_exists_, while a step needs only positioned_, which is never reset
// here.
template <class Rows>
double RecordCursor<Rows>::BoundOf(ReadKind kind, double sought) const {
  return kind == ReadKind::kNext || kind == ReadKind::kPrevious ? position_key_ : sought;
}

template <class Rows>
StoreStatus RecordCursor<Rows>::Get(ReadKind kind, bool lock, uint8_t* key, uint8_t* record) {
  if ((kind == ReadKind::kNext || kind == ReadKind::kPrevious) && !positioned_)
    return kStatusInvalidPositioning;
  double sought = 0;
  if (kind == ReadKind::kEqual || kind == ReadKind::kLessThan) {
    // Copied out before any read, because the same buffer receives the key of the row found.
    std::memcpy(&sought, key, sizeof sought);
    if (std::isnan(sought)) return kStatusKeyNotFound;  // no record has such a key
  }
  return lock ? ReadLocked(kind, sought, key, record) : ReadPlain(kind, sought, key, record);
}

template <class Rows>
StoreStatus RecordCursor<Rows>::ReadPlain(ReadKind kind, double sought, uint8_t* key,
                                          uint8_t* record) {
  double row_key;
  StoreStatus status = rows_.Read(kind, BoundOf(kind, sought), key, record, row_key);
  if (status != kStatusOk) return status;
  MakeCurrent(row_key);
  return kStatusOk;
}

// Say Get Next stands at 5 and Find answers 7, but 7 is deleted before Claim locks it. The read of
// 7 fails, which leaves the position at 5, so the next round searches from 5 again, with 7 as the
// missed key, and may find 8.
template <class Rows>
StoreStatus RecordCursor<Rows>::ReadLocked(ReadKind kind, double sought, uint8_t* key,
                                           uint8_t* record) {
  // What is returned is what the lock protects.
  bool missed = false;
  double missed_key = 0;
  for (;;) {
    double found = sought;
    if (kind != ReadKind::kEqual) {
      StoreStatus status =
          rows_.Find(kind, BoundOf(kind, sought), missed ? &missed_key : nullptr, found);
      if (status != kStatusOk) return status;
    }
    StoreStatus status = rows_.Claim(found);
    if (status != kStatusOk) return status;
    // Read by the claimed key, not by `kind`, which could by now name another row than the one
    // locked.
    status = ReadPlain(ReadKind::kEqual, found, key, record);
    if (status == kStatusOk) {
      rows_.KeepClaimAsLock();
      return kStatusOk;
    }
    rows_.EndClaim();
    // Only a vanished row is worth another round, and kEqual has no other row to turn to.
    if (status != kStatusKeyNotFound || kind == ReadKind::kEqual) return status;
    missed = true;
    missed_key = found;
  }
}

template <class Rows>
StoreStatus RecordCursor<Rows>::Insert(const uint8_t* record) {
  StoreStatus status = rows_.CheckWritable();
  if (status != kStatusOk) return status;
  double key = creation_.KeyOf(record);
  if (std::isnan(key)) return kStatusDuplicateKey;
  status = rows_.InsertRow(key, record);
  if (status != kStatusOk) return status;
  MakeCurrent(key);
  return kStatusOk;
}

template <class Rows>
StoreStatus RecordCursor<Rows>::Update(const uint8_t* record) {
  StoreStatus status = rows_.CheckWritable();
  if (status != kStatusOk) return status;
  if (!current_exists_) return kStatusInvalidPositioning;
  double key = creation_.KeyOf(record);
  if (std::isnan(key)) return kStatusDuplicateKey;
  if (key != position_key_) return kStatusKeyNotModifiable;
  bool found = false;
  status = rows_.UpdateRow(position_key_, record, found);
  if (status != kStatusOk) return status;
  if (!found) {  // deleted through another handle
    // position_key_ is kept, so Get Next and Get Previous still work from here.
    current_exists_ = false;
    return kStatusInvalidPositioning;
  }
  return kStatusOk;
}

template <class Rows>
StoreStatus RecordCursor<Rows>::Delete() {
  StoreStatus status = rows_.CheckWritable();
  if (status != kStatusOk) return status;
  if (!current_exists_) return kStatusInvalidPositioning;
  bool found = false;
  status = rows_.DeleteRow(position_key_, found);
  if (status != kStatusOk) return status;
  // Cleared whether or not a row was found, since it is gone either way: a second Delete answers
  // 8.
  current_exists_ = false;  // the position stays where the record stood
  return found ? kStatusOk : kStatusInvalidPositioning;
}

}  // namespace arpk
