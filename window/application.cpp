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

#include "core/or_message.h"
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

// How long rows that wait for a slow reader of the record may take to go at the end.
constexpr std::chrono::milliseconds kRecordEndWait{1000};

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

// A start-up step that failed: its message goes to stderr, and the program does not start.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", platform::kProgramName, message.c_str());
  return 1;
}

// The engines' bus: --bus as given, the session bus of --host through ssh, or the local session
// bus (empty); or why the remote user's id cannot be had.
core::OrMessage<std::string> EngineBusAddress(const window::CommandLine& command) {
  if (command.host.isEmpty())
    return command.bus.toStdString();
  std::string why;
  const std::optional<platform::RemoteHost> remote =
      platform::ParseRemoteHost(command.host.toStdString(), why);  // checked with the command line
  if (!remote)
    return core::OrMessage<std::string>::Failed(why);
  std::optional<std::string> uid = command.remoteUid.toStdString();
  if (command.remoteUid.isEmpty())
    uid = platform::AskRemoteUserId(*remote, platform::kBusCallTimeoutMs, why);
  if (!uid)
    return core::OrMessage<std::string>::Failed(why);
  return platform::RemoteBusAddress(*remote, *uid);
}

// The record named on the command line, if any, opened; or why it cannot be.
core::OrMessage<std::unique_ptr<sampling::RecordFile>> OpenRecord(const QString& path) {
  if (path.isEmpty())
    return std::unique_ptr<sampling::RecordFile>();
  return sampling::RecordFile::Open(path.toStdString());
}

// The exporter of --metrics, if given, serving `figures` and the process's own; or why its
// address cannot be served.
core::OrMessage<std::unique_ptr<metrics::MetricsExporter>> StartExporter(
    const QString& address, const metrics::MonitorFigures& figures,
    metrics::ProcessFigures& process) {
  if (address.isEmpty())
    return std::unique_ptr<metrics::MetricsExporter>();
  std::string why;
  std::unique_ptr<metrics::MetricsExporter> exporter = metrics::MetricsExporter::Start(
      address.toStdString(),
      [&figures, &process] { return figures.Exposition() + process.Exposition(); }, why);
  if (!exporter)
    return core::OrMessage<std::unique_ptr<metrics::MetricsExporter>>::Failed(why);
  return exporter;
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
  if (!noDisplay.isEmpty())
    return Refuse(noDisplay.toStdString());
  // A reader of the record that went away is a failed write (EPIPE), not the program's end.
  std::signal(SIGPIPE, SIG_IGN);
  // The figures exist before the window, so that the port is bound (or refused) first.
  metrics::MonitorFigures figures;
  metrics::ProcessFigures process;
  const auto exporter = StartExporter(command.metrics, figures, process);
  if (!exporter)
    return Refuse(exporter.Message());
  std::optional<platform::FatalStartGuard> fatalStart(std::in_place);
  earlyTranslations.reset();
  early.reset();
  QApplication app(argc, argv);
  fatalStart.reset();
  QApplication::setDesktopFileName(QStringLiteral(TAVREL_APP_ID));
  const Translations translations;

  platform::QtMessageBox box;
  const platform::ScopedMessageBox boxInstalled(box);
  const core::OrMessage<std::string> bus = EngineBusAddress(command);
  if (!bus)
    return Refuse(bus.Message());
  // Opened last, once the display, the port and the engine's bus are known to be there, so
  // that a monitor that cannot start leaves no record behind.
  auto record = OpenRecord(command.record);
  if (!record)
    return Refuse(record.Message());
  const platform::ScopedBusAutomation busInstalled(*bus);
  figures.SetEngineLocation({command.host.isEmpty() ? command.bus.toStdString() : std::string(),
                             command.host.toStdString()});

  Form1 form;
  if (command.keepRunning)
    form.KeepRunning();
  // Where each sample goes, in this order.
  form.SampleTo(form.Grid());
  form.SampleTo(form.Graph());
  std::optional<sampling::RecordSink> recordSink;
  if (*record) {
    recordSink.emplace(
        std::move(*record), std::chrono::system_clock::now(), [](const std::string& failure) {
          platform::CurrentMessageBox().ShowStop(
              QCoreApplication::translate("window::Form1", "%1. Recording has stopped.")
                  .arg(QString::fromStdString(failure))
                  .toStdString());
        });
    form.SampleTo(*recordSink);
  }
  metrics::FiguresSink figuresSink(figures);
  if (*exporter)
    form.SampleTo(figuresSink);
  // Rows that wait for a slow reader get their time to go at the end, also when a signal ends
  // a wait; what could not go is said.
  const auto endRecord = [&recordSink] {
    if (!recordSink)
      return;
    if (const std::size_t lost = recordSink->Finish(kRecordEndWait))
      platform::LogStop(sampling::UndeliveredRows(lost));
    recordSink.reset();
  };
  const platform::QuitOnTerminationSignals quitOnSignals(endRecord);
  if (beforeShow)
    beforeShow(form);
  form.show();
  if (command.start)
    QTimer::singleShot(0, form.Start, &QPushButton::click);  // as if Start had been pressed
  const int status = QApplication::exec();
  endRecord();
  return status;
}

}  // namespace window
