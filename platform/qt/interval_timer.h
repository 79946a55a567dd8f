#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/interval_timer.h"

class QTimer;

namespace platform {

// The real timer, on a QTimer of the thread that creates it (the user-interface thread).
// At interval 0 the QTimer is stopped, never run: a QTimer of interval 0 would fire at every
// pass of the event loop. While an application-modal widget is open (such as the engine
// link's message box, whose own event loop keeps timers running), ticks are dropped rather
// than delivered or saved, so the timer resumes at its period when the widget closes, without
// a burst of catch-up ticks. A tick that falls due while the handler of the last one runs the
// event loop is owed and delivered when that handler returns (see IntervalTimer).
class QtIntervalTimer final : public IntervalTimer {
 public:
  QtIntervalTimer();
  ~QtIntervalTimer() override;
  QtIntervalTimer(const QtIntervalTimer&) = delete;
  QtIntervalTimer& operator=(const QtIntervalTimer&) = delete;

  void SetInterval(std::int32_t milliseconds) override;
  std::int32_t Interval() const override { return interval_; }
  void OnTick(std::function<void()> handler) override;

 private:
  void Deliver();
  bool Due() const;

  std::unique_ptr<QTimer> timer_;
  std::int32_t interval_ = 0;
  std::function<void()> handler_;
  bool delivering_ = false;  // the handler runs
  bool owed_ = false;        // a tick fell due meanwhile
};

}  // namespace platform
