// What a store offers the dispatch (request_dispatch.h), and what its open
// handle offers: the local store on SQLite and the shared store on
// PostgreSQL both meet these, checked at compile time where each store
// instantiates the dispatch.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>

#include "record_manager/file_definition.h"
#include "record_manager/record_cursor.h"
#include "record_manager/store_status.h"

namespace arpk {

// An open file: its creation values, the reads and writes on its one key
// path, its record count and its transactions.
template <class F>
concept StoreHandle = requires(F& f, const F& cf, ReadKind kind, bool lock, uint8_t* p,
                               const uint8_t* cp, uint32_t& count) {
  { cf.creation() } -> std::same_as<const FileSpec&>;
  { f.Get(kind, lock, p, p) } -> std::same_as<StoreStatus>;
  { f.Insert(cp) } -> std::same_as<StoreStatus>;
  { f.Update(cp) } -> std::same_as<StoreStatus>;
  { f.Delete() } -> std::same_as<StoreStatus>;
  f.Unlock();
  { f.CountRecords(count) } -> std::same_as<StoreStatus>;
  { f.BeginTransaction() } -> std::same_as<StoreStatus>;
  { f.EndTransaction() } -> std::same_as<StoreStatus>;
  { f.AbortTransaction() } -> std::same_as<StoreStatus>;
};

// Create and RemoveCreated take the file name in the key buffer; Open is
// asked only after the dispatch has checked the block and the mode
// (DispatchOpen). Find answers the handle a position block names, or null.
template <class S>
concept Store = requires(S& s, std::span<uint8_t> block, std::span<const uint8_t> bytes,
                         bool read_only) {
  { s.Create(bytes, bytes) } -> std::same_as<StoreStatus>;
  { s.Open(block, bytes, read_only) } -> std::same_as<StoreStatus>;
  { s.RemoveCreated(bytes) } -> std::same_as<StoreStatus>;
  { s.Find(block) } -> std::convertible_to<const void*>;
  requires StoreHandle<std::remove_pointer_t<decltype(s.Find(block))>>;
  s.Close(block);
};

}  // namespace arpk
