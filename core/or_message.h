#pragma once

#include <optional>
#include <string>
#include <utility>

namespace core {

// What a start-up step gives: its value, or the message that says why there is none (a file
// that cannot be opened, a port that cannot be bound). Handlers throw core::Error instead.
template <typename T>
class OrMessage {
 public:
  OrMessage(T value) : value_(std::move(value)) {}  // NOLINT: a value converts implicitly
  static OrMessage Failed(std::string message) { return OrMessage(std::move(message), 0); }

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Empty while there is a value.
  const std::string& Message() const { return message_; }

 private:
  OrMessage(std::string message, int) : message_(std::move(message)) {}

  std::optional<T> value_;
  std::string message_;
};

}  // namespace core
