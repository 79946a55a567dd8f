#include "window/application.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "platform/dbus_automation.h"
#include "platform/qt_message_box.h"
#include "window/command_line.h"
#include "window/display_check.h"
#include "window/main_window.h"
#include "window/platform_choice.h"

namespace {

QStringList ArgumentList(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// Help, version or a mistake on the command line: answered with no window. Returns the status.
int Answer(const window::CommandLine& command) {
  if (command.action == window::CommandLine::Action::kFail) {
    std::fprintf(stderr, "%s\n", qPrintable(command.text));
    return 1;
  }
  std::fputs(qPrintable(command.text), stdout);
  return 0;
}

}  // namespace

int RunTavrelMonitor(int argc, char** argv, const std::function<void(Form1&)>& beforeShow) {
  QApplication::setApplicationName(QStringLiteral("TavrelMonitor"));
  QApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
  const window::CommandLine command = window::ParseCommandLine(ArgumentList(argc, argv));
  if (command.action != window::CommandLine::Action::kRun)
    return Answer(command);

  PreferX11WhereAvailable();
  const QString noDisplay = window::NoDisplayReason(command.platform, command.display);
  if (!noDisplay.isEmpty()) {
    std::fprintf(stderr, "tavrel-monitor: %s\n", qPrintable(noDisplay));
    return 1;
  }
  std::optional<window::FatalStartGuard> fatalStart(std::in_place);
  QApplication app(argc, argv);
  fatalStart.reset();
  QApplication::setDesktopFileName(QStringLiteral(TAVREL_APP_ID));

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
