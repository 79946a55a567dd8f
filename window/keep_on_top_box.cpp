#include "window/keep_on_top_box.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QWidget>

#include "platform/keep_on_top.h"
#include "platform/x11/above_watch.h"
#include "platform/x11/window_manager.h"

namespace window {

namespace {

using platform::KeepOnTopSupport;

QString UnavailableText(KeepOnTopSupport support) {
  switch (support) {
    case KeepOnTopSupport::kAvailable:
      break;
    case KeepOnTopSupport::kNoX11:
      return QCoreApplication::translate(
          "window::KeepOnTopBox", "Keep on top needs an X11 window system (X11 or XWayland).");
    case KeepOnTopSupport::kNoWindowManager:
      return QCoreApplication::translate(
          "window::KeepOnTopBox", "Keep on top needs a window manager, and none is running.");
    case KeepOnTopSupport::kNoAboveState:
      return QCoreApplication::translate("window::KeepOnTopBox",
                                         "The window manager cannot keep a window on top (it "
                                         "does not support _NET_WM_STATE_ABOVE).");
  }
  return {};
}

}  // namespace

KeepOnTopBox::KeepOnTopBox(QCheckBox& box, QWidget& window, std::function<void()> changed)
    : QObject(&box), box_(box), changed_(std::move(changed)) {
  connect(&box_, &QCheckBox::stateChanged, this, [this] {
    if (!following_)
      changed_();
  });
  const KeepOnTopSupport support =
      platform::KeepOnTopSupportFrom(platform::x11::ReadWindowManagerFacts());
  if (support != KeepOnTopSupport::kAvailable) {
    box_.setEnabled(false);
    box_.setToolTip(UnavailableText(support));
    box_.setAccessibleDescription(box_.toolTip());
    return;
  }
  new platform::x11::AboveStateWatch(
      this, [&window] { return static_cast<std::uint32_t>(window.internalWinId()); },
      [this](bool above) { FollowWindowManager(above); });
}

void KeepOnTopBox::FollowWindowManager(bool above) {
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

}  // namespace window
