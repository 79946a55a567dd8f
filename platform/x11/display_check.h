#pragma once

#include <QString>

namespace platform {

// Why the monitor would find no display, or an empty text when it looks usable. Qt aborts the
// process when its platform plugin cannot start, so this is asked before QApplication is made.
// `platform` and `display` are the values of Qt's -platform and -display options (empty when
// not given); QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY are read from the environment. An
// X11 display is tried for real; any other platform chosen by name is left to Qt.
QString NoDisplayReason(const QString& platform, const QString& display);

// While a guard lives, a fatal message from Qt (its platform plugin failed to start) ends the
// process with status 1 and a hint, instead of an abort. Other messages go on as before.
class FatalStartGuard {
 public:
  FatalStartGuard();
  ~FatalStartGuard();
  FatalStartGuard(const FatalStartGuard&) = delete;
  FatalStartGuard& operator=(const FatalStartGuard&) = delete;
};

}  // namespace platform
