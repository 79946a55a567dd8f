#include "platform/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace platform {

void RunEventsUntil(const std::function<bool()>& finished) {
  // processEvents rather than a nested QEventLoop: an exit() of the application while the call
  // waits must not cut the wait short, and the call's own timeout bounds it.
  while (!finished())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace platform
