#pragma once

#include <cstdint>

namespace sampling {

// How long a monitor that keeps running waits before it tries a failing engine again, counted
// in ticks of Timer1 (kPollInterval each), so that it needs no clock of its own: 2 ticks after
// the first failure, twice as many after each further one, and never more than kMaxRetryTicks,
// so that an engine that is back is sampled again within that wait and one query. A tick that
// waits for a call's reply is held, so the wait counts from the end of the failed try.
class RetryWait {
 public:
  static constexpr std::int32_t kMaxRetryTicks = 20;  // 2 s at 100 ms a tick

  // Asked once per tick: whether this tick tries the engine; false while a wait runs.
  bool TryNow();
  // The try failed: the next one waits longer.
  void Failed();
  // The try succeeded: the next tick tries again, and the next failure waits as the first.
  void Succeeded();

 private:
  std::int32_t wait_ = 1;  // the ticks from the latest failure to the next try
  std::int32_t skip_ = 0;  // ticks still to let pass without a try
};

}  // namespace sampling
