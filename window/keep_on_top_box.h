#pragma once

#include <QObject>
#include <functional>

class QCheckBox;
class QWidget;

namespace window {

// The "Keep on top" check box as the window system lets it be. Where the window cannot be kept
// on top (no X11, no window manager, or one without _NET_WM_STATE_ABOVE), the box is disabled
// and its tooltip and its description for assistive tools say why; the window then also says
// "not available" in words beside it, as a disabled box takes no focus.
//
// Every change of the box's value calls `changed`: a click, the keyboard, an assistive tool's
// Toggle action or the program itself. The one exception is the box following the window
// manager: when the window manager puts the window above or takes it back by itself (its
// menu, another program), the box is set to match and nothing is sent back. A greyed box
// counts as checked, so it follows only a change to ordinary stacking.
//
// Made as a child of the box; the box and the window must outlive it, which they do.
class KeepOnTopBox final : public QObject {
 public:
  KeepOnTopBox(QCheckBox& box, QWidget& window, std::function<void()> changed);

 private:
  // Sets the box to the window manager's above state, when the window manager changed it.
  void FollowWindowManager(bool above);

  QCheckBox& box_;
  std::function<void()> changed_;
  bool wmAbove_ = false;  // the window manager's above state, as last read
  bool following_ = false;
};

}  // namespace window
