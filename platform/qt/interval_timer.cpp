#include "platform/qt/interval_timer.h"

#include <QApplication>
#include <QTimer>
#include <utility>

#include "core/error.h"

namespace platform {

QtIntervalTimer::QtIntervalTimer() : timer_(std::make_unique<QTimer>()) {
  // Queued: Qt does not fire a timer again while its own timeout is being handled, so a tick
  // that falls due while the handler waits in the event loop would be lost before the handler
  // could hold it.
  QObject::connect(
      timer_.get(), &QTimer::timeout, timer_.get(), [this] { Deliver(); }, Qt::QueuedConnection);
}

QtIntervalTimer::~QtIntervalTimer() = default;

void QtIntervalTimer::SetInterval(std::int32_t milliseconds) {
  if (milliseconds < 0)
    throw core::InvalidArgument();
  interval_ = milliseconds;
  if (milliseconds == 0) {
    timer_->stop();
  } else {
    timer_->start(milliseconds);  // a new interval starts a fresh period
  }
}

void QtIntervalTimer::OnTick(std::function<void()> handler) {
  handler_ = std::move(handler);
}

bool QtIntervalTimer::Due() const {
  return interval_ > 0 && QApplication::activeModalWidget() == nullptr;
}

void QtIntervalTimer::Deliver() {
  if (!Due())
    return;
  if (delivering_) {
    owed_ = true;
    return;
  }
  delivering_ = true;
  do {
    owed_ = false;
    if (handler_)
      handler_();
  } while (owed_ && Due());
  owed_ = false;
  delivering_ = false;
}

}  // namespace platform
