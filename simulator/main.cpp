// velmora-sim: the simulated Velmora engine. Owns ZEB2.OLE on the session bus, or on the bus
// of --bus, until that bus goes away or the process is told to stop (SIGTERM, SIGINT).
#include <malloc.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "simulator/bus_watch.h"
#include "simulator/debug_adaptor.h"
#include "simulator/engine_service.h"
#include "simulator/name_claim.h"
#include "simulator/options.h"
#include "simulator/world.h"
#include "simulator/world_driver.h"

namespace {

// The program's file name: the prefix of every line it writes to standard error.
constexpr char kProgramName[] = "velmora-sim";

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
  stopRequested = 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const velmora::ParsedOptions parsed =
      velmora::ParseOptions(arguments, [](const char* name) { return std::getenv(name); });
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s (see --help)\n", kProgramName, parsed.error.c_str());
    return 1;
  }
  if (parsed.options.help) {
    std::fputs(velmora::UsageText(kProgramName).c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::puts("velmora-sim " VELMORA_SIM_VERSION);
    return 0;
  }

  // Replies of up to 2 MiB and their messages are mapped and unmapped as they come and go, so
  // that the resident set is what is held now, not what the heap once held.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  QCoreApplication app(argc, argv);
  QDBusConnection bus = parsed.options.bus.empty() ? QDBusConnection::sessionBus()
                                                   : QDBusConnection::connectToBus(
                                                         QString::fromStdString(parsed.options.bus),
                                                         QStringLiteral("velmora-sim"));
  if (!bus.isConnected()) {
    std::fprintf(
        stderr, "%s: no bus at %s: %s\n", kProgramName,
        parsed.options.bus.empty() ? "the session bus address" : parsed.options.bus.c_str(),
        qPrintable(bus.lastError().message()));
    return 1;
  }

  velmora::World world(parsed.options.world);
  velmora::EngineService service(bus, world, parsed.options);
  new velmora::DebugAdaptor(&service);  // owned by the service
  velmora::BusWatch watch(bus);
  QObject::connect(&watch, &velmora::BusWatch::connectionLeft, &service,
                   &velmora::EngineService::ForgetConnection);
  QObject::connect(&watch, &velmora::BusWatch::busLost, &app, [] { QCoreApplication::exit(0); });
  if (!watch.Start()) {
    std::fprintf(stderr, "%s: cannot watch the bus: %s\n", kProgramName,
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  if (!bus.registerObject(QStringLiteral("/ZEB2/OLE"), &service,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAdaptors)) {
    std::fprintf(stderr, "%s: cannot export /ZEB2/OLE\n", kProgramName);
    return 1;
  }
  velmora::WorldDriver driver(world, parsed.options.rate);
  velmora::NameClaim claim(bus, QStringLiteral("ZEB2.OLE"), parsed.options.nameWait);
  // The world begins when the engine is there to be asked.
  QObject::connect(&claim, &velmora::NameClaim::acquired, &driver, [&driver] { driver.Start(); });
  QObject::connect(&claim, &velmora::NameClaim::failed, &app, [](const QString& why) {
    std::fprintf(stderr, "%s: cannot own ZEB2.OLE: %s\n", kProgramName, qPrintable(why));
    QCoreApplication::exit(1);
  });
  // From the event loop, so that a failure at once ends it.
  QMetaObject::invokeMethod(&claim, &velmora::NameClaim::Start, Qt::QueuedConnection);

  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  QTimer stopWatch;
  QObject::connect(&stopWatch, &QTimer::timeout, &app, [] {
    if (stopRequested)
      QCoreApplication::exit(0);
  });
  stopWatch.start(100);

  return app.exec();
}
