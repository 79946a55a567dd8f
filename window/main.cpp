#include <QApplication>

#include "platform/dbus_automation.h"
#include "platform/qt_message_box.h"
#include "window/main_window.h"
#include "window/platform_choice.h"

int main(int argc, char** argv) {
  PreferX11WhereAvailable();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TavrelMonitor"));
  QApplication::setApplicationVersion(QStringLiteral("1.00"));
  QApplication::setDesktopFileName(QStringLiteral("tavrel-monitor"));

  platform::QtMessageBox box;
  platform::InstallMessageBox(&box);
  platform::InstallSessionBusAutomation();

  Form1 form;
  form.show();
  return QApplication::exec();
}
