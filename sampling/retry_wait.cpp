/*
 * Spaces out retries by counting ticks: successive failures wait 2, 4, 8, 16, then 20 ticks until
 * a success.
 */
#include "sampling/retry_wait.h"

#include <algorithm>

namespace sampling {

bool RetryWait::TryNow() {
  if (skip_ == 0)
    return true;
  --skip_;
  return false;
}

void RetryWait::Failed() {
  wait_ = std::min(wait_ * 2, kMaxRetryTicks);
  // The tick that tries counts as part of the wait: 2 skips one tick.
  skip_ = wait_ - 1;
}

void RetryWait::Succeeded() {
  wait_ = 1;
  skip_ = 0;
}

}  // namespace sampling
