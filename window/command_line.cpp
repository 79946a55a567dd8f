#include "window/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include "platform/bus_address.h"
#include "window/metrics_exporter.h"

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
  parser.setApplicationDescription(
      QStringLiteral("Watches a running Velmora world over D-Bus: the age, energy and speed of up\n"
                     "to ten individuals, their totals, and a graph of them.\n"
                     "Qt's own options, such as -platform, -style and -display, go on to Qt."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the name and version and exit."));
  const QCommandLineOption bus(
      QStringLiteral("bus"),
      QStringLiteral("Find the engine on the D-Bus bus at ADDRESS, such as\n"
                     "unix:path=/tmp/engine.sock or tcp:host=HOST,port=PORT, and nowhere else\n"
                     "(default: the session bus)."),
      QStringLiteral("ADDRESS"));
  const QCommandLineOption start(
      QStringLiteral("start"),
      QStringLiteral("Start monitoring as soon as the window has opened."));
  const QCommandLineOption record(
      QStringLiteral("record"),
      QStringLiteral("Append every sample to FILE as CSV, with a header when FILE is new or "
                     "empty; - is standard output."),
      QStringLiteral("FILE"));
  const QCommandLineOption metrics(
      QStringLiteral("metrics"),
      QStringLiteral("Serve the monitor's figures to Prometheus at http://ADDRESS:PORT/metrics\n"
                     "(a port alone: 127.0.0.1, this machine only)."),
      QStringLiteral("ADDRESS:PORT"));
  parser.addOption(help);
  parser.addOption(version);
  // The monitor's own options, each with its field in CommandLine.
  parser.addOption(bus);
  parser.addOption(start);
  parser.addOption(record);
  parser.addOption(metrics);
  for (const QtOption& qt : kQtOptions)
    parser.addOption(HiddenQtOption(qt));

  CommandLine result;
  const QString program =
      arguments.isEmpty() ? QStringLiteral("tavrel-monitor") : QFileInfo(arguments[0]).fileName();
  if (!parser.parse(arguments)) {
    result.action = CommandLine::Action::kFail;
    result.text = program + QStringLiteral(": ") + parser.errorText();
    return result;
  }
  if (parser.isSet(help)) {
    result.action = CommandLine::Action::kShowHelp;
    // With no application object yet, Qt writes a placeholder for the program's name.
    result.text = parser.helpText().replace(QStringLiteral("<executable_name>"), program);
    return result;
  }
  if (parser.isSet(version)) {
    result.action = CommandLine::Action::kShowVersion;
    result.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                  QCoreApplication::applicationVersion() + QLatin1Char('\n');
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.action = CommandLine::Action::kFail;
    result.text = program + QStringLiteral(": unexpected argument '") +
                  parser.positionalArguments().constFirst() + QStringLiteral("'.");
    return result;
  }
  result.platform = parser.value(QStringLiteral("platform"));
  result.display = parser.value(QStringLiteral("display"));
  result.bus = parser.value(bus);
  result.start = parser.isSet(start);
  result.record = parser.value(record);
  if (parser.isSet(bus) && !platform::IsBusAddress(result.bus.toStdString())) {
    result.action = CommandLine::Action::kFail;
    result.text = program + QStringLiteral(": '") + result.bus +
                  QStringLiteral(
                      "' is not a D-Bus address (for example unix:path=/tmp/engine.sock "
                      "or tcp:host=127.0.0.1,port=4711).");
  } else if (parser.isSet(record) && result.record.isEmpty()) {
    result.action = CommandLine::Action::kFail;
    result.text = program + QStringLiteral(": --record needs the name of a file.");
  } else if (parser.isSet(metrics)) {
    const auto address = MetricsListenAddress(parser.value(metrics).toStdString());
    if (address) {
      result.metrics = QString::fromStdString(*address);
    } else {
      result.action = CommandLine::Action::kFail;
      result.text = program + QStringLiteral(": '") + parser.value(metrics) +
                    QStringLiteral(
                        "' is not ADDRESS:PORT or a port (for example 127.0.0.1:9464 or "
                        "[::1]:9464).");
    }
  }
  return result;
}

}  // namespace window
