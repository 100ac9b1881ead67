// The statuses the record store answers, as the record manager numbered
// them (0 = success), with their meanings for people. Status 20 is made by
// the program's call layer when no record manager is loaded. A store's own
// steps that make a value (a handle, a query's rows) answer a StoreResult:
// the value, or the failure with the engine's reason for people.
#pragma once

#include <cassert>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace arpk {

// A status cannot be dropped unseen: a deliberate drop says so with (void).
// (The formatter takes the attribute for part of the base type.)
// clang-format off
enum [[nodiscard]] StoreStatus : int16_t {
  kStatusOk = 0,
  kStatusInvalidOperation = 1,
  kStatusIoError = 2,
  kStatusFileNotOpen = 3,
  kStatusKeyNotFound = 4,
  kStatusDuplicateKey = 5,  // also: a key that is not a number
  kStatusInvalidKeyNumber = 6,
  kStatusInvalidPositioning = 8,  // no current record
  kStatusEndOfFile = 9,
  kStatusKeyNotModifiable = 10,
  kStatusInvalidFileName = 11,
  kStatusFileNotFound = 12,
  kStatusDiskFull = 18,
  kStatusNotLoaded = 20,
  kStatusKeyBufferShort = 21,
  kStatusDataBufferShort = 22,
  kStatusPageSizeError = 24,
  kStatusCreateError = 25,
  kStatusRecordLengthError = 28,
  kStatusKeyTypeError = 29,
  kStatusNotARecordFile = 30,
  kStatusAccessDenied = 46,
  kStatusFileExists = 59,
  kStatusRecordLocked = 84,
  kStatusFileLocked = 85,  // another handle's transaction holds the file
};
// clang-format on

// "end of file", "record locked by another handle", ...; "unknown status"
// for a number not in the table.
const char* StatusMeaning(StoreStatus status);

// Why a store's step failed: the status its caller acts on, the engine's
// reason on one line for the operator (empty when the status says all, or
// a signal ended the wait), and whether trying again later may help (a
// busy server, a conflict that passes).
struct StoreFailure {
  StoreFailure(StoreStatus failed = kStatusIoError, std::string reason = {}, bool passes = false)
      : status(failed), why(std::move(reason)), passing(passes) {}

  StoreStatus status;
  std::string why;
  bool passing;
};

// What converts to a StoreResult<T> as its value: neither a status nor a
// failure, even where T would take one (a bool).
template <class U, class T>
concept StoreValueFor =
    std::convertible_to<U, T> && !std::same_as<std::remove_cvref_t<U>, StoreStatus> &&
    !std::same_as<std::remove_cvref_t<U>, StoreFailure>;

// A value, or the failure that says why there is none; a failure's status
// is never kStatusOk. The status converts alone as a failure without a
// reason.
template <class T>
class [[nodiscard]] StoreResult {
 public:
  template <StoreValueFor<T> U>
  StoreResult(U&& value) : value_(std::forward<U>(value)) {}          // NOLINT: a value converts
  StoreResult(StoreFailure failure) : failure_(std::move(failure)) {  // NOLINT
    assert(failure_.status != kStatusOk);
  }
  StoreResult(StoreStatus status) : StoreResult(StoreFailure{status}) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  StoreStatus status() const { return ok() ? kStatusOk : failure_.status; }
  // For a failure only.
  const StoreFailure& failure() const { return failure_; }
  StoreFailure&& TakeFailure() && { return std::move(failure_); }
  // The value; for ok() only.
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  StoreFailure failure_{kStatusOk};
};

// A step that makes no value: done, or the failure.
template <>
class [[nodiscard]] StoreResult<void> {
 public:
  StoreResult() : failure_{kStatusOk} {}
  StoreResult(StoreFailure failure) : failure_(std::move(failure)) {}  // NOLINT
  StoreResult(StoreStatus status) : failure_{status} {}                // NOLINT

  bool ok() const { return failure_.status == kStatusOk; }
  StoreStatus status() const { return failure_.status; }
  const StoreFailure& failure() const { return failure_; }
  StoreFailure&& TakeFailure() && { return std::move(failure_); }

 private:
  StoreFailure failure_;
};

}  // namespace arpk
