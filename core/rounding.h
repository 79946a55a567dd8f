#pragma once

#include <cstdint>

namespace core {

// Rounds to the nearest integer, a half to the even neighbour (12.5 -> 12, 13.5 -> 14,
// -2.5 -> -2). A result outside the target's range, or a value that is not a number, throws
// an overflow error.
std::int16_t RoundToInt16(double value);
std::int32_t RoundToInt32(double value);

}  // namespace core
