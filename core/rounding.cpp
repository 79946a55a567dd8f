#include "core/rounding.h"

#include <cmath>
#include <limits>

#include "core/error.h"

namespace core {
namespace {

// Half to even without depending on the floating-point environment's rounding mode.
double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;  // exact: both lie in the same or adjacent binades
  if (fraction > 0.5)
    return floor + 1.0;
  if (fraction < 0.5)
    return floor;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

template <typename Int>
Int RoundTo(double value) {
  if (std::isnan(value))
    throw Overflow();
  const double rounded = RoundHalfEven(value);
  if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
    throw Overflow();
  }
  return static_cast<Int>(rounded);
}

}  // namespace

std::int16_t RoundToInt16(double value) {
  return RoundTo<std::int16_t>(value);
}

std::int32_t RoundToInt32(double value) {
  return RoundTo<std::int32_t>(value);
}

}  // namespace core
