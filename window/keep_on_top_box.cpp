#include "window/keep_on_top_box.h"

#include <xcb/xcb.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QWidget>

#include "window/x11_window_manager.h"

namespace {

QString UnavailableText(KeepOnTopSupport support) {
  switch (support) {
    case KeepOnTopSupport::kAvailable:
      break;
    case KeepOnTopSupport::kNoX11:
      return QStringLiteral("Keep on top needs an X11 window system (X11 or XWayland).");
    case KeepOnTopSupport::kNoWindowManager:
      return QStringLiteral("Keep on top needs a window manager, and none is running.");
    case KeepOnTopSupport::kNoAboveState:
      return QStringLiteral(
          "The window manager cannot keep a window on top (it does not support "
          "_NET_WM_STATE_ABOVE).");
  }
  return {};
}

}  // namespace

KeepOnTopBox::KeepOnTopBox(QCheckBox& box, QWidget& window, std::function<void()> changed)
    : QObject(&box), box_(box), window_(window), changed_(std::move(changed)) {
  connect(&box_, &QCheckBox::stateChanged, this, [this] {
    if (!following_)
      changed_();
  });
  const WindowManagerFacts facts = x11::ReadWindowManagerFacts();
  const KeepOnTopSupport support = KeepOnTopSupportFrom(facts);
  if (support != KeepOnTopSupport::kAvailable) {
    box_.setEnabled(false);
    box_.setToolTip(UnavailableText(support));
    return;
  }
  stateAtom_ = x11::InternAtom(x11::Connection(), "_NET_WM_STATE");
  aboveAtom_ = facts.above;
  QCoreApplication::instance()->installNativeEventFilter(this);
}

KeepOnTopBox::~KeepOnTopBox() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool KeepOnTopBox::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t")
    return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
    return false;
  const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
  if (notify->atom != stateAtom_ || notify->window != window_.internalWinId() || followPending_)
    return false;
  // Read after Qt has handled the event, once for a burst of changes.
  followPending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { FollowWindowManager(); }, Qt::QueuedConnection);
  return false;  // Qt reads the window's state too
}

void KeepOnTopBox::FollowWindowManager() {
  followPending_ = false;
  const bool above = ListsAtom(
      x11::ReadWindowState(static_cast<std::uint32_t>(window_.internalWinId())), aboveAtom_);
  if (above == wmAbove_)
    return;  // another part of the state changed
  wmAbove_ = above;
  const bool checked = box_.checkState() != Qt::Unchecked;
  if (checked == above)
    return;  // the window manager did what the box asked
  following_ = true;
  box_.setCheckState(above ? Qt::Checked : Qt::Unchecked);
  following_ = false;
}
