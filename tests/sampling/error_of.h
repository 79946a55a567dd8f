#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"

namespace sampling_test {

// The number of the core::Error that `f` throws, or nothing when it returns.
template <typename F>
std::optional<std::int32_t> ErrorOf(F&& f) {
  try {
    f();
  } catch (const core::Error& error) {
    return error.Number();
  }
  return std::nullopt;
}

}  // namespace sampling_test
