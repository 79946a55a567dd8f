#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace velmora {

// Decides how many world steps are due from the wall time elapsed since the start, at `rate`
// world seconds per wall second. Counting from the start rather than from the last step keeps
// the world from drifting behind the wall clock. When more than `maxCatchUp` steps are due at
// once (the process was stopped, or steps took longer than the rate allows), it hands out
// `maxCatchUp` and forgets the rest, so the engine stays responsive; the world then runs that
// much behind.
class StepPacer {
 public:
  StepPacer(double rate, std::int64_t maxCatchUp);

  // Steps to run now; counts them as run.
  std::int64_t TakeDue(std::chrono::nanoseconds elapsed);
  // Elapsed wall time at which the next step falls due; nullopt when the rate is 0.
  std::optional<std::chrono::nanoseconds> NextDue() const;

 private:
  double rate_;
  std::int64_t maxCatchUp_;
  std::int64_t credited_ = 0;  // steps run or forgiven since the start
};

}  // namespace velmora
