// Whether something could be done, and when not, why, in words for the
// person who reads it (the operator at the terminal, the user of a tool):
// the error of every call whose failure ends in a message. The statuses of
// the record manager and of the DOS calls are numbers that a caller acts on
// (store_status.h, io_status.h); the program's end is the one way out of
// the program (program_end.h). StatusOr<T> is a value, or the Status that
// says why there is none.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>

namespace arpk {

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  // Why it failed; empty when it did not.
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

template <class T>
class [[nodiscard]] StatusOr {
 public:
  // A value, or anything that converts to one, converts.
  template <class U>
  requires std::convertible_to<U, T> StatusOr(U&& value)
      : value_(std::forward<U>(value)) {}  // NOLINT
  // `status` must be a failure.
  StatusOr(Status status) : status_(std::move(status)) {}  // NOLINT: a failure converts

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  // The value; for ok() only.
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Status status_ = Status::Ok();
};

}  // namespace arpk
