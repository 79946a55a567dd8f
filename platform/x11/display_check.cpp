#include "platform/x11/display_check.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "platform/message_box.h"

namespace platform {

namespace {

bool CanConnectToX(const QByteArray& display) {
  xcb_connection_t* connection =
      xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
  const bool connected = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return connected;
}

QString XProblem(const QByteArray& display) {
  if (display.isEmpty())
    return QCoreApplication::translate("platform::DisplayCheck",
                                       "no X display: DISPLAY is not set");
  if (!CanConnectToX(display))
    return QCoreApplication::translate("platform::DisplayCheck",
                                       "cannot connect to the X display \"%1\"")
        .arg(QString::fromLocal8Bit(display));
  return {};
}

QtMessageHandler previousHandler = nullptr;
// The hint after a failed start, in the user's language while that can still be looked up.
QByteArray fatalHint;

void EndOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    previousHandler(type, context, message);
    return;
  }
  std::fprintf(stderr, "%s\n%s: %s\n", qPrintable(message), kProgramName, fatalHint.constData());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

QString NoDisplayReason(const QString& platform, const QString& display) {
  QByteArray chosen = platform.toLocal8Bit();
  if (chosen.isEmpty())
    chosen = qgetenv("QT_QPA_PLATFORM");
  const QByteArray xDisplay = display.isEmpty() ? qgetenv("DISPLAY") : display.toLocal8Bit();
  if (!chosen.isEmpty()) {
    // A list such as "wayland;xcb" is tried in order, and a name may carry ":arguments"; only
    // when every choice is X11 is it certain to fail without an X display.
    for (const QByteArray& choice : chosen.split(';')) {
      if (choice.split(':').constFirst() != "xcb")
        return {};
    }
    return XProblem(xDisplay);
  }
  // Left to itself Qt starts on X11, or on Wayland in a Wayland session.
  if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
    return {};
  if (xDisplay.isEmpty())
    return QCoreApplication::translate("platform::DisplayCheck",
                                       "no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  return XProblem(xDisplay);
}

FatalStartGuard::FatalStartGuard() {
  fatalHint = QCoreApplication::translate(
                  "platform::DisplayCheck",
                  "Qt's platform plugin did not start, so no window can open. On a Wayland "
                  "session without X11 the monitor needs Qt's Wayland plugin (Debian package "
                  "qt6-wayland).")
                  .toLocal8Bit();
  previousHandler = qInstallMessageHandler(EndOnFatal);
}

FatalStartGuard::~FatalStartGuard() {
  qInstallMessageHandler(previousHandler);
}

}  // namespace platform
