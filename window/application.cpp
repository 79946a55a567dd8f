#include "window/application.h"

#include <QApplication>

#include "platform/dbus_automation.h"
#include "platform/qt_message_box.h"
#include "window/main_window.h"
#include "window/platform_choice.h"

int RunTavrelMonitor(int argc, char** argv, const std::function<void(Form1&)>& beforeShow) {
  PreferX11WhereAvailable();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TavrelMonitor"));
  QApplication::setApplicationVersion(QStringLiteral("1.00"));
  QApplication::setDesktopFileName(QStringLiteral("tavrel-monitor"));

  platform::QtMessageBox box;
  platform::InstallMessageBox(&box);
  platform::InstallSessionBusAutomation();

  Form1 form;
  if (beforeShow)
    beforeShow(form);
  form.show();
  const int status = QApplication::exec();
  platform::InstallMessageBox(nullptr);
  return status;
}
