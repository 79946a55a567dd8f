// The monitor's command line, read with no application object and no window.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <vector>

#include "window/command_line.h"

namespace window {
namespace {

using namespace window;

using Action = CommandLine::Action;

CommandLine Parse(const std::vector<const char*>& arguments) {
  QStringList list{QStringLiteral("/usr/bin/tavrel-monitor")};
  for (const char* argument : arguments)
    list << QString::fromUtf8(argument);
  return ParseCommandLine(list);
}

TEST(CommandLineTest, ActionsAndWhatTheyName) {
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    const char* text;  // a part of the text, "" for none
  };
  const Case cases[] = {
      {{}, Action::kRun, ""},
      {{"--help"}, Action::kShowHelp, "Usage: tavrel-monitor [options]"},
      {{"-h"}, Action::kShowHelp, "-v, --version"},
      {{"--version"}, Action::kShowVersion, ""},
      {{"-v"}, Action::kShowVersion, ""},
      {{"--bogus"}, Action::kFail, "'bogus'"},
      {{"-bogus"}, Action::kFail, "'bogus'"},
      {{"--help", "--bogus"}, Action::kFail, "'bogus'"},
      {{"-platform"}, Action::kFail, "'-platform'"},
      {{"--help=yes"}, Action::kFail, "help"},
      {{"stray"}, Action::kFail, "'stray'"},
      {{"-platform", "offscreen", "stray"}, Action::kFail, "'stray'"},
      {{"--bus", "unix:path=/tmp/engine.sock"}, Action::kRun, ""},
      {{"--bus=tcp:host=127.0.0.1,port=4711", "--start", "--record", "s.csv"}, Action::kRun, ""},
      {{"--bus", "/tmp/engine.sock"}, Action::kFail, "'/tmp/engine.sock' is not a D-Bus address"},
      {{"--bus="}, Action::kFail, "is not a D-Bus address"},
      {{"--bus"}, Action::kFail, "'--bus'"},
      {{"--record"}, Action::kFail, "'--record'"},
      {{"--record="}, Action::kFail, "--record needs the name of a file"},
      {{"--start=yes"}, Action::kFail, "start"},
      {{"--keep-running=1"}, Action::kFail, "keep-running"},
      {{"--host", "ana@engine.example:2222", "--start"}, Action::kRun, ""},
      {{"--host=engine", "--remote-uid=1001"}, Action::kRun, ""},
      {{"--host", "engine", "--bus", "unix:path=/a"}, Action::kFail, "--host and --bus"},
      {{"--host", "-oProxyCommand=touch /tmp/x"}, Action::kFail, "is not a host name"},
      {{"--host", "-x@engine"}, Action::kFail, "is not a user name"},
      {{"--host", "engine:ssh"}, Action::kFail, "is not a port number"},
      {{"--host"}, Action::kFail, "'--host'"},
      {{"--remote-uid=1001"}, Action::kFail, "--remote-uid needs --host"},
      {{"--host=engine", "--remote-uid=ana"}, Action::kFail, "'ana' is not a user id"},
      {{"--bus", "unixexec:path=ssh,argv1=-xT,argv2=ana@engine"}, Action::kRun, ""},
      {{"--record", "-"}, Action::kRun, ""},
      {{"--metrics", "9464", "--start", "--record", "s.csv"}, Action::kRun, ""},
      {{"--metrics"}, Action::kFail, "'--metrics'"},
      {{"--metrics=localhost:9464"}, Action::kFail, "'localhost:9464' is not ADDRESS:PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    const CommandLine command = Parse(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_TRUE(command.text.contains(QString::fromUtf8(c.text))) << command.text.toStdString();
    if (c.action == Action::kFail) {
      EXPECT_TRUE(command.text.startsWith(QStringLiteral("tavrel-monitor: ")));
    }
  }
}

TEST(CommandLineTest, QtOptionsAreLeftForQt) {
  struct Case {
    std::vector<const char*> arguments;
    const char* platform;
    const char* display;
  };
  const Case cases[] = {
      {{"-platform", "offscreen"}, "offscreen", ""},
      {{"--platform=offscreen"}, "offscreen", ""},
      {{"-platform", "xcb", "-display", ":3"}, "xcb", ":3"},
      {{"-style", "fusion", "-reverse"}, "", ""},
      {{"-style=fusion", "-stylesheet", "a.qss", "-widgetcount"}, "", ""},
      {{"-qwindowgeometry", "100x100+0+0", "-qwindowtitle", "T", "-session", "s"}, "", ""},
      {{"-platformtheme", "gtk3", "-plugin", "evdevtablet", "-nograb"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const CommandLine command = Parse(c.arguments);
    ASSERT_EQ(command.action, Action::kRun) << command.text.toStdString();
    EXPECT_EQ(command.platform, QString::fromUtf8(c.platform));
    EXPECT_EQ(command.display, QString::fromUtf8(c.display));
  }
}

TEST(CommandLineTest, TheMonitorsOwnOptionsReachTheirFields) {
  const CommandLine none = Parse({});
  EXPECT_EQ(none.bus, QString());
  EXPECT_FALSE(none.start);
  EXPECT_FALSE(none.keepRunning);
  EXPECT_EQ(none.record, QString());
  EXPECT_EQ(none.metrics, QString());
  const CommandLine all = Parse({"--start", "--keep-running", "--record=/tmp/a,b.csv", "-bus",
                                 "unix:path=/run/user/1000/bus", "--metrics", "9464"});
  ASSERT_EQ(all.action, Action::kRun) << all.text.toStdString();
  EXPECT_EQ(all.bus, QStringLiteral("unix:path=/run/user/1000/bus"));
  EXPECT_TRUE(all.start);
  EXPECT_TRUE(all.keepRunning);
  EXPECT_EQ(all.record, QStringLiteral("/tmp/a,b.csv"));
  const CommandLine remote = Parse({"--host", "ana@engine", "--remote-uid", "1001"});
  EXPECT_EQ(remote.host, QStringLiteral("ana@engine"));
  EXPECT_EQ(remote.remoteUid, QStringLiteral("1001"));
  EXPECT_EQ(all.metrics, QStringLiteral("127.0.0.1:9464")) << "a port alone: this machine only";
}

TEST(CommandLineTest, HelpKeepsQtOptionsOutOfTheList) {
  const QString help = Parse({"--help"}).text;
  for (const char* hidden : {"--platform", "-widgetcount", "-qwindowgeometry"}) {
    SCOPED_TRACE(hidden);
    EXPECT_FALSE(help.contains(QString::fromUtf8(hidden)));
  }
  EXPECT_FALSE(help.contains(QStringLiteral("<executable_name>")));
}

}  // namespace
}  // namespace window
