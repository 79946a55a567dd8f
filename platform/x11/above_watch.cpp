#include "platform/x11/above_watch.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <utility>

#include "platform/keep_on_top.h"
#include "platform/x11/window_manager.h"

namespace platform::x11 {

AboveStateWatch::AboveStateWatch(QObject* parent, std::function<std::uint32_t()> window,
                                 std::function<void(bool above)> changed)
    : QObject(parent), window_(std::move(window)), changed_(std::move(changed)) {
  stateAtom_ = InternAtom(Connection(), "_NET_WM_STATE");
  aboveAtom_ = InternAtom(Connection(), "_NET_WM_STATE_ABOVE");
  QCoreApplication::instance()->installNativeEventFilter(this);
}

AboveStateWatch::~AboveStateWatch() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool AboveStateWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t")
    return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
    return false;
  const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
  if (notify->atom != stateAtom_ || notify->window != window_() || readPending_)
    return false;
  readPending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { ReadState(); }, Qt::QueuedConnection);
  return false;  // Qt reads the window's state too
}

void AboveStateWatch::ReadState() {
  readPending_ = false;
  changed_(ListsAtom(ReadWindowState(window_()), aboveAtom_));
}

}  // namespace platform::x11
