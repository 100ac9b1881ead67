// The position of an open handle and what the record manager's operations
// do with it, the same for every store: a handle is positioned once a
// record has been current; the current record's key stays the position
// when that record is deleted, so that Get Next and Get Previous move on
// from where it stood; Update and Delete work on the current record and
// Update may not change its key; a locking read finds the record, claims
// its lock, then reads it afresh under the lock, going round again when it
// was deleted in between.
//
// A store offers its rows through the narrow CursorRows: reads by key and
// direction (a store may keep a walk going between them), a fresh search
// for a key alone, the claim of one record's lock, and writes by key.
#pragma once

#include <concepts>
#include <cstdint>

#include "record_manager/file_definition.h"
#include "record_manager/store_status.h"

namespace arpk {

enum class ReadKind { kEqual, kLessThan, kFirst, kLast, kNext, kPrevious };

// What a store does for the cursor (`rows` below):
//   StoreStatus Read(ReadKind kind, double bound, uint8_t* key, uint8_t* record, double& row_key)
//     reads the row `kind` names into `key` (8 bytes) and `record` (record
//     length bytes) and answers its key in `row_key`; `bound` is the sought
//     key of kEqual and kLessThan and the current key of kNext and
//     kPrevious. A walk may go on from the last row read. 4 nothing found
//     by kEqual or kLessThan, 9 no row before or after, 2 a row the store
//     did not write.
//   StoreStatus Find(ReadKind kind, double bound, const double* missed, double& found)
//     a fresh search (no walk goes on from it) for the key of the row
//     `kind` names, reading nothing else; not for kEqual. `missed`, when
//     given, is the key that the locked read before found and then missed:
//     a store in which that cannot happen again without damage answers 2
//     when it finds it again. 4 and 9 as Read.
//   StoreStatus Claim(double key), void KeepClaimAsLock(), void EndClaim()
//     the lock of the record with `key` for this handle: claimed (84 when
//     another handle holds it), then kept as the handle's one lock (the one
//     it held before released) or given up.
//   StoreStatus CheckWritable() const
//     kStatusOk when the handle may write: 46 read-only, or the status of a
//     transaction the store gave up.
//   StoreStatus InsertRow(double key, const uint8_t* record)
//   StoreStatus UpdateRow(double key, const uint8_t* record, bool& found)
//   StoreStatus DeleteRow(double key, bool& found)
//     writes of the row with `key`; 5 for an Insert of a key that is there.
//     Update and Delete hold the record's lock while they write (84 when
//     another handle holds it) and set `found` false when no row had the
//     key.
// The calls are direct (the cursor is a template on the store's class,
// compiled with it: record_cursor_impl.h): a walk makes one read per
// record.
template <class Rows>
concept CursorRows = requires(Rows& rows, const Rows& crows, ReadKind kind, double d, uint8_t* p,
                              const uint8_t* cp, double& out, bool& found) {
  { rows.Read(kind, d, p, p, out) } -> std::same_as<StoreStatus>;
  { rows.Find(kind, d, &d, out) } -> std::same_as<StoreStatus>;
  { rows.Claim(d) } -> std::same_as<StoreStatus>;
  rows.KeepClaimAsLock();
  rows.EndClaim();
  { crows.CheckWritable() } -> std::same_as<StoreStatus>;
  { rows.InsertRow(d, cp) } -> std::same_as<StoreStatus>;
  { rows.UpdateRow(d, cp, found) } -> std::same_as<StoreStatus>;
  { rows.DeleteRow(d, found) } -> std::same_as<StoreStatus>;
};

template <class Rows>
class RecordCursor {
 public:
  // `rows` and `creation` (the file's creation values, which say where a
  // record holds its key) must outlive the cursor.
  RecordCursor(Rows& rows, const FileSpec& creation) : rows_(rows), creation_(creation) {}
  RecordCursor(const RecordCursor&) = delete;
  RecordCursor& operator=(const RecordCursor&) = delete;

  // Reads a record and makes it current; `key` holds the key sought by
  // kEqual and kLessThan and receives the key of the record read. With
  // `lock` the record is locked for this handle. On failure nothing
  // changes: 4 nothing found by kEqual or kLessThan, 9 no record before or
  // after, 8 kNext or kPrevious without a position, 84 locked by another.
  StoreStatus Get(ReadKind kind, bool lock, uint8_t* key, uint8_t* record);

  // `record` is record length bytes; the key is taken from it. Insert makes
  // the new record current; Update and Delete work on the current record
  // (8 when there is none, 10 for an Update that changes its key, 5 for a
  // key that is not a number).
  StoreStatus Insert(const uint8_t* record);
  StoreStatus Update(const uint8_t* record);
  StoreStatus Delete();

 private:
  // Compiled into Get: a walk makes one for every record.
  [[gnu::always_inline]] inline StoreStatus ReadPlain(ReadKind kind, double sought, uint8_t* key,
                                                      uint8_t* record);
  StoreStatus ReadLocked(ReadKind kind, double sought, uint8_t* key, uint8_t* record);
  // The bound a read of `kind` starts from.
  double BoundOf(ReadKind kind, double sought) const;
  // The record with `key`, just read or written, is current.
  void MakeCurrent(double key) {
    positioned_ = true;
    current_exists_ = true;
    position_key_ = key;
  }

  // Constant after construction.
  Rows& rows_;
  const FileSpec& creation_;

  // Position.
  bool positioned_ = false;      // some record was current
  bool current_exists_ = false;  // and it has not been deleted through this handle
  double position_key_ = 0;
};

}  // namespace arpk
