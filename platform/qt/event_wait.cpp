#include "platform/qt/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace platform {
namespace {

thread_local int waits = 0;  // RunEventsUntil calls under way, nested ones included

}  // namespace

void RunEventsUntil(const std::function<bool()>& finished) {
  // processEvents rather than a nested QEventLoop: an exit() of the application while the call
  // waits must not cut the wait short, and the call's own timeout bounds it.
  ++waits;
  struct Leave {
    ~Leave() { --waits; }
  } leave;
  while (!finished())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool Waiting() {
  return waits > 0;
}

}  // namespace platform
