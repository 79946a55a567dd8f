#include "window/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <string>

#include "metrics/listen_address.h"
#include "platform/dbus/bus_address.h"
#include "platform/message_box.h"

namespace window {

namespace {

struct QtOption {
  const char* name;
  bool takesValue;
};

// The options that QGuiApplication and QApplication take out of argv themselves.
constexpr QtOption kQtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true},
    {"qwindowtitle", true},    {"title", true},
    {"qwindowicon", true},     {"icon", true},
    {"display", true},         {"name", true},
    {"session", true},         {"style", true},
    {"stylesheet", true},      {"qmljsdebugger", true},
    {"reverse", false},        {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
    {"testability", false},
};

// The texts of this file, translated under one context.
struct CommandLineText {
  Q_DECLARE_TR_FUNCTIONS(window::CommandLine)
};

QCommandLineOption HiddenQtOption(const QtOption& qt) {
  QCommandLineOption option(QString::fromLatin1(qt.name));
  if (qt.takesValue)
    option.setValueName(QStringLiteral("value"));
  option.setFlags(QCommandLineOption::HiddenFromHelp);
  return option;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // Qt's own options are single-dash words (-platform, -style), so read every option as a word.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(CommandLineText::tr(
      "Watches a running Velmora world over D-Bus: the age, energy and speed of up\n"
      "to ten individuals, their totals, and a graph of them.\n"
      "Qt's own options, such as -platform, -style and -display, go on to Qt."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                CommandLineText::tr("Show this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   CommandLineText::tr("Show the name and version and exit."));
  const QCommandLineOption bus(
      QStringLiteral("bus"),
      CommandLineText::tr(
          "Find the engine on the D-Bus bus at ADDRESS, such as "
          "unix:path=/tmp/engine.sock, and nowhere else (default: the session bus)."),
      CommandLineText::tr("ADDRESS"));
  const QCommandLineOption host(
      QStringLiteral("host"),
      CommandLineText::tr(
          "Find the engine on the session bus of USER on HOST, through "
          "'ssh -xT [-p PORT] -- [USER@]HOST systemd-stdio-bridge'. ssh must log in "
          "without asking (a key or an agent); HOST needs ssh and systemd. The "
          "user's id there is asked once through ssh ('id -u') unless --remote-uid "
          "gives it. Not with --bus."),
      CommandLineText::tr("[USER@]HOST[:PORT]"));
  const QCommandLineOption remoteUid(
      QStringLiteral("remote-uid"),
      CommandLineText::tr("With --host: the user's id on HOST, whose bus is /run/user/UID/bus."),
      CommandLineText::tr("UID"));
  const QCommandLineOption start(
      QStringLiteral("start"),
      CommandLineText::tr("Start monitoring as soon as the window has opened."));
  const QCommandLineOption keepRunning(
      QStringLiteral("keep-running"),
      CommandLineText::tr("An engine that fails does not end the monitor: it says so once (on "
                          "standard error, and in the window without a box) and tries again, at "
                          "least every 2 s, until the engine answers."));
  const QCommandLineOption record(
      QStringLiteral("record"),
      CommandLineText::tr("Append every sample to FILE as CSV, with a header when FILE is new or "
                          "empty; - is standard output."),
      CommandLineText::tr("FILE"));
  const QCommandLineOption metrics(
      QStringLiteral("metrics"),
      CommandLineText::tr(
          "Serve the monitor's figures to Prometheus at http://ADDRESS:PORT/metrics "
          "(a port alone: 127.0.0.1, this machine only)."),
      CommandLineText::tr("ADDRESS:PORT"));
  parser.addOption(help);
  parser.addOption(version);
  // The monitor's own options, each with its field in CommandLine.
  parser.addOption(bus);
  parser.addOption(host);
  parser.addOption(remoteUid);
  parser.addOption(start);
  parser.addOption(keepRunning);
  parser.addOption(record);
  parser.addOption(metrics);
  for (const QtOption& qt : kQtOptions)
    parser.addOption(HiddenQtOption(qt));

  CommandLine result;
  const QString program =
      arguments.isEmpty() ? QStringLiteral("tavrel-monitor") : QFileInfo(arguments[0]).fileName();
  // Mistakes are told under the one prefix of every line the program writes to stderr.
  const QString prefix = QString::fromLatin1(platform::kProgramName) + QStringLiteral(": ");
  if (!parser.parse(arguments)) {
    result.action = CommandLine::Action::kFail;
    result.text = prefix + parser.errorText();
    return result;
  }
  if (parser.isSet(help)) {
    result.action = CommandLine::Action::kShowHelp;
    // Qt names the program as the application object was started, perhaps by a whole path,
    // or with a placeholder when there is none; the help names it by its file name.
    const QString started = QCoreApplication::instance() != nullptr
                                ? QCoreApplication::arguments().value(0)
                                : QStringLiteral("<executable_name>");
    result.text = parser.helpText();
    const qsizetype at = started.isEmpty() ? -1 : result.text.indexOf(started);
    if (at >= 0)
      result.text.replace(at, started.size(), program);
    return result;
  }
  if (parser.isSet(version)) {
    result.action = CommandLine::Action::kShowVersion;
    // The program's own name, as GNU tools and velmora-sim give theirs.
    result.text = QString::fromLatin1(platform::kProgramName) + QLatin1Char(' ') +
                  QCoreApplication::applicationVersion() + QLatin1Char('\n');
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.action = CommandLine::Action::kFail;
    result.text = prefix + CommandLineText::tr("unexpected argument '%1'.")
                               .arg(parser.positionalArguments().constFirst());
    return result;
  }
  result.platform = parser.value(QStringLiteral("platform"));
  result.display = parser.value(QStringLiteral("display"));
  result.bus = parser.value(bus);
  result.host = parser.value(host);
  result.remoteUid = parser.value(remoteUid);
  result.start = parser.isSet(start);
  result.keepRunning = parser.isSet(keepRunning);
  result.record = parser.value(record);
  if (parser.isSet(bus) && !platform::IsBusAddress(result.bus.toStdString())) {
    result.action = CommandLine::Action::kFail;
    result.text =
        prefix +
        CommandLineText::tr("'%1' is not a D-Bus address (for example unix:path=/tmp/engine.sock).")
            .arg(result.bus);
  } else if (parser.isSet(host) && parser.isSet(bus)) {
    result.action = CommandLine::Action::kFail;
    result.text = prefix + CommandLineText::tr("--host and --bus cannot be used together.");
  } else if (std::string why;
             parser.isSet(host) && !platform::ParseRemoteHost(result.host.toStdString(), why)) {
    result.action = CommandLine::Action::kFail;
    result.text = prefix + CommandLineText::tr("--host: %1 (expected [USER@]HOST[:PORT]).")
                               .arg(QString::fromStdString(why));
  } else if (parser.isSet(remoteUid) && !parser.isSet(host)) {
    result.action = CommandLine::Action::kFail;
    result.text = prefix + CommandLineText::tr("--remote-uid needs --host.");
  } else if (parser.isSet(remoteUid) && !platform::IsUserId(result.remoteUid.toStdString())) {
    result.action = CommandLine::Action::kFail;
    result.text = prefix + CommandLineText::tr("'%1' is not a user id.").arg(result.remoteUid);
  } else if (parser.isSet(record) && result.record.isEmpty()) {
    result.action = CommandLine::Action::kFail;
    result.text = prefix + CommandLineText::tr("--record needs the name of a file.");
  } else if (parser.isSet(metrics)) {
    const auto address = metrics::MetricsListenAddress(parser.value(metrics).toStdString());
    if (address) {
      result.metrics = QString::fromStdString(*address);
    } else {
      result.action = CommandLine::Action::kFail;
      result.text =
          prefix + CommandLineText::tr(
                       "'%1' is not ADDRESS:PORT or a port (for example 127.0.0.1:9464 or "
                       "[::1]:9464).")
                       .arg(parser.value(metrics));
    }
  }
  return result;
}

}  // namespace window
