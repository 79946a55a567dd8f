// The cost of one whole engine query through CMacro (creation to release) against four bare
// QDBusMessage calls of the same four methods to the same server, on one private bus.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <chrono>
#include <cstdio>
#include <thread>

#include <benchmark/benchmark.h>

#include "engine/macro_command.h"
#include "platform/dbus_automation.h"
#include "tests/support/private_bus.h"

namespace {

constexpr char kTimeScript[] = "rtar 2 1 66,dde: putv ov00";

QDBusMessage Call(const char* method, const QList<QVariant>& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall("ZEB2.OLE", "/ZEB2/OLE", "ZEB2.OLE",
                                                     QString::fromLatin1(method));
  call.setArguments(arguments);
  return QDBusConnection::sessionBus().call(call, QDBus::Block);
}

void BareCalls(benchmark::State& state) {
  for (auto _ : state) {
    const int handle = Call("CreateCommand", {QVariant::fromValue(short{1})})
                           .arguments()
                           .value(0)
                           .value<QDBusVariant>()
                           .variant()
                           .toInt();
    Call("LoadCommand", {handle, QString::fromLatin1(kTimeScript)});
    const QDBusMessage reply = Call("RequestCommand", {handle, QString()});
    benchmark::DoNotOptimize(reply.arguments().value(2).toString());
    Call("DestroyCommand", {handle});
  }
}

void WholeQuery(benchmark::State& state) {
  for (auto _ : state) {
    CMacro macro;
    macro.Cmd(kTimeScript);
    macro.Execute();
    benchmark::DoNotOptimize(macro.Result());
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_name.function_name == "BareCalls")
        bare_ = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "WholeQuery")
        whole_ = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (bare_ > 0)
      std::printf("whole query / four bare calls = %.3f\n", whole_ / bare_);
  }

 private:
  double bare_ = 0;
  double whole_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testsupport::PrivateBus bus;
  const pid_t server = fork();
  if (server == 0) {
    execl(ENGINE_SERVER_PATH, ENGINE_SERVER_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500; ++i) {
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered("ZEB2.OLE").value())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  platform::InstallSessionBusAutomation();

  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BareCalls", BareCalls)->MinTime(2.0);
  benchmark::RegisterBenchmark("WholeQuery", WholeQuery)->MinTime(2.0);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return 0;
}
