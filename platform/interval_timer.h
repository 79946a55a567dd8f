#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// A timer with the toolkit's semantics: it ticks every Interval() milliseconds while the
// interval is greater than 0, and not at all at 0. Setting the interval is the only way to
// start or stop it, so the interval is the whole on/off state. Ticks arrive on the thread that
// owns the timer, through the handler given to OnTick; the handler must not throw (the real
// timer calls it from the toolkit's event loop). The handler is never re-entered: a tick that
// falls due while it runs (it may run the event loop while it waits) is owed, once however many
// fall due, and delivered as soon as the handler returns, if the timer is still running then.
class IntervalTimer {
 public:
  virtual ~IntervalTimer() = default;

  // 0 stops the timer; a positive value (re)starts it at that period. A negative interval is a
  // programming error and throws core::InvalidArgument, leaving the timer as it was.
  virtual void SetInterval(std::int32_t milliseconds) = 0;
  virtual std::int32_t Interval() const = 0;
  // Replaces the tick handler; an empty handler makes ticks do nothing.
  virtual void OnTick(std::function<void()> handler) = 0;
};

}  // namespace platform
