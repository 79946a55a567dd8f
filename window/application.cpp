#include "window/application.h"

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "metrics/figures_sink.h"
#include "metrics/metrics_exporter.h"
#include "metrics/monitor_figures.h"
#include "metrics/process_figures.h"
#include "platform/dbus/bus_address.h"
#include "platform/dbus/bus_automation.h"
#include "platform/dbus/remote_user_id.h"
#include "platform/message_box.h"
#include "platform/qt/message_box.h"
#include "platform/qt/quit_on_signal.h"
#include "platform/x11/display_check.h"
#include "platform/x11/platform_choice.h"
#include "sampling/record_sink.h"
#include "window/command_line.h"
#include "window/main_window.h"
#include "window/translations.h"

namespace window {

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

// The engines' bus: --bus as given, the session bus of --host through ssh, or the local session
// bus (empty). Null, with the reason in `why`, when the remote user's id cannot be had.
std::optional<std::string> EngineBusAddress(const window::CommandLine& command, std::string& why) {
  if (command.host.isEmpty())
    return command.bus.toStdString();
  const std::optional<platform::RemoteHost> remote =
      platform::ParseRemoteHost(command.host.toStdString(), why);  // checked with the command line
  if (!remote)
    return std::nullopt;
  std::optional<std::string> uid = command.remoteUid.toStdString();
  if (command.remoteUid.isEmpty())
    uid = platform::AskRemoteUserId(*remote, platform::kBusCallTimeoutMs, why);
  if (!uid)
    return std::nullopt;
  return platform::RemoteBusAddress(*remote, *uid);
}

}  // namespace

int RunTavrelMonitor(int argc, char** argv, const std::function<void(Form1&)>& beforeShow) {
  QApplication::setApplicationName(QStringLiteral("TavrelMonitor"));
  QApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
  // Qt translates only through an application object, and the window's needs a display; so a
  // plain one speaks the user's language for the help, the command line and the display check,
  // and gives way to the window's before that is made.
  std::optional<QCoreApplication> early(std::in_place, argc, argv);
  std::optional<Translations> earlyTranslations(std::in_place);
  const window::CommandLine command = window::ParseCommandLine(ArgumentList(argc, argv));
  if (command.action != window::CommandLine::Action::kRun)
    return Answer(command);

  platform::PreferX11WhereAvailable();
  const QString noDisplay = platform::NoDisplayReason(command.platform, command.display);
  if (!noDisplay.isEmpty()) {
    std::fprintf(stderr, "%s: %s\n", platform::kProgramName, qPrintable(noDisplay));
    return 1;
  }
  // A reader of the record that went away is a failed write (EPIPE), not the program's end.
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<sampling::RecordFile> record;
  if (!command.record.isEmpty()) {
    std::string error;
    record = sampling::RecordFile::Open(command.record.toStdString(), error);
    if (!record) {
      std::fprintf(stderr, "%s: %s\n", platform::kProgramName, error.c_str());
      return 1;
    }
  }
  // The figures exist before the window, so that the port is bound (or refused) first.
  metrics::MonitorFigures figures;
  metrics::ProcessFigures process;
  std::unique_ptr<metrics::MetricsExporter> exporter;
  if (!command.metrics.isEmpty()) {
    std::string error;
    exporter = metrics::MetricsExporter::Start(
        command.metrics.toStdString(),
        [&figures, &process] { return figures.Exposition() + process.Exposition(); }, error);
    if (!exporter) {
      std::fprintf(stderr, "%s: %s\n", platform::kProgramName, error.c_str());
      return 1;
    }
  }
  std::optional<platform::FatalStartGuard> fatalStart(std::in_place);
  earlyTranslations.reset();
  early.reset();
  QApplication app(argc, argv);
  fatalStart.reset();
  QApplication::setDesktopFileName(QStringLiteral(TAVREL_APP_ID));
  const Translations translations;

  platform::QtMessageBox box;
  platform::InstallMessageBox(&box);
  std::string why;
  const std::optional<std::string> bus = EngineBusAddress(command, why);
  if (!bus) {
    std::fprintf(stderr, "%s: %s\n", platform::kProgramName, why.c_str());
    platform::InstallMessageBox(nullptr);
    return 1;
  }
  platform::InstallBusAutomation(*bus);
  figures.SetEngineLocation({command.host.isEmpty() ? command.bus.toStdString() : std::string(),
                             command.host.toStdString()});
  platform::QuitOnTerminationSignals();

  Form1 form;
  // Where each sample goes, in this order.
  form.SampleTo(form.Grid());
  form.SampleTo(form.Graph());
  std::optional<sampling::RecordSink> recordSink;
  if (record) {
    recordSink.emplace(
        std::move(record), std::chrono::system_clock::now(), [](const std::string& failure) {
          platform::CurrentMessageBox().ShowStop(
              QCoreApplication::translate("window::Form1", "%1. Recording has stopped.")
                  .arg(QString::fromStdString(failure))
                  .toStdString());
        });
    form.SampleTo(*recordSink);
  }
  metrics::FiguresSink figuresSink(figures);
  if (exporter)
    form.SampleTo(figuresSink);
  if (beforeShow)
    beforeShow(form);
  form.show();
  if (command.start)
    QTimer::singleShot(0, form.Start, &QPushButton::click);  // as if Start had been pressed
  const int status = QApplication::exec();
  platform::InstallMessageBox(nullptr);
  return status;
}

}  // namespace window
