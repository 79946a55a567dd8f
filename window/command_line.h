#pragma once

#include <QString>
#include <QStringList>

namespace window {

// The monitor's command line, read before the application object exists, so that --help,
// --version and mistakes are answered with no display at all.
struct CommandLine {
  enum class Action { kRun, kShowHelp, kShowVersion, kFail };

  Action action = Action::kRun;
  QString text;  // the help or version text for stdout, or the error for stderr

  // Qt's own -platform and -display, which Qt reads again itself; kept to check the display.
  QString platform;
  QString display;

  QString bus;         // --bus: the D-Bus address engines are found at; empty for the session bus
  QString host;        // --host: [USER@]HOST[:PORT] whose session bus to reach through ssh
  QString remoteUid;   // --remote-uid: that user's id there; empty to ask once through ssh
  bool start = false;  // --start: monitoring begins as soon as the window has opened
  bool keepRunning = false;  // --keep-running: an engine failure is tried again, not the end
  QString record;            // --record: the file every sample is appended to; empty for none
  QString metrics;           // --metrics: the address to serve /metrics at; empty for none
};

// Reads `arguments` (the program name first) with QCommandLineParser's conventions: -h/--help,
// -v/--version, options as -name or --name, values as "--name value" or "--name=value". Qt's
// own options (-platform, -style, -display, ...) are accepted and left for QApplication. An
// unknown option, a missing value, a malformed --bus address, a --host that ssh could misread,
// --host with --bus, --remote-uid without --host or not a number, an empty --record file name,
// a --metrics that is not ADDRESS:PORT or a port, or a stray argument is kFail with a text that
// names it. `metrics` is the address to listen on: a port alone becomes 127.0.0.1:PORT.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace window
