#include "simulator/step_pacer.h"

#include <cmath>

namespace velmora {

StepPacer::StepPacer(double rate, std::int64_t maxCatchUp)
    : rate_(rate > 0 ? rate : 0), maxCatchUp_(maxCatchUp > 0 ? maxCatchUp : 1) {}

std::int64_t StepPacer::TakeDue(std::chrono::nanoseconds elapsed) {
  if (rate_ <= 0 || elapsed.count() <= 0)
    return 0;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const auto total = static_cast<std::int64_t>(std::floor(seconds * rate_));
  const std::int64_t due = total - credited_;
  if (due <= 0)
    return 0;
  credited_ = total;
  return due > maxCatchUp_ ? maxCatchUp_ : due;
}

std::optional<std::chrono::nanoseconds> StepPacer::NextDue() const {
  if (rate_ <= 0)
    return std::nullopt;
  // Rounded up and a microsecond late, so that at this elapsed time the step is surely due
  // despite rounding in TakeDue.
  const double seconds = static_cast<double>(credited_ + 1) / rate_;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(seconds * 1e9)) + 1000);
}

}  // namespace velmora
