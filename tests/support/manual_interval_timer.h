#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "core/error.h"
#include "platform/interval_timer.h"

namespace testsupport {

// A timer for tests: nothing ticks until the test says so. A tick asked for while the handler
// runs is owed and delivered when it returns, once, as the real timer does.
class ManualIntervalTimer final : public platform::IntervalTimer {
 public:
  void SetInterval(std::int32_t milliseconds) override {
    if (milliseconds < 0)
      throw core::InvalidArgument();
    interval_ = milliseconds;
  }
  std::int32_t Interval() const override { return interval_; }
  void OnTick(std::function<void()> handler) override { handler_ = std::move(handler); }

  // Delivers one tick if the timer is running, as the real one would; returns whether it did.
  bool Tick() {
    if (interval_ <= 0)
      return false;
    DeliverLateTick();
    return true;
  }
  // Delivers a tick whatever the interval: one that was already on its way when the timer was
  // stopped.
  void DeliverLateTick() {
    if (delivering_) {
      owed_ = true;
      return;
    }
    // A test's handler may throw: the timer is free again either way.
    struct Delivering {
      explicit Delivering(ManualIntervalTimer& timer) : timer(timer) { timer.delivering_ = true; }
      ~Delivering() {
        timer.delivering_ = false;
        timer.owed_ = false;
      }
      ManualIntervalTimer& timer;
    } delivering(*this);
    do {
      owed_ = false;
      if (handler_)
        handler_();
    } while (owed_ && interval_ > 0);
  }

 private:
  std::int32_t interval_ = 0;
  std::function<void()> handler_;
  bool delivering_ = false;
  bool owed_ = false;
};

}  // namespace testsupport
