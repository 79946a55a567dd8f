#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/error.h"

namespace testsupport {

// The core::Error that `f` throws, or nothing when it returns.
template <typename F>
std::optional<core::Error> ErrorThrownBy(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const core::Error& error) {
    return error;
  }
  return std::nullopt;
}

// Just the number of that error.
template <typename F>
std::optional<std::int32_t> ErrorOf(F&& f) {
  const auto error = ErrorThrownBy(std::forward<F>(f));
  return error ? std::optional<std::int32_t>(error->Number()) : std::nullopt;
}

}  // namespace testsupport
