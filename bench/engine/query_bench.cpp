// The cost of one whole engine query through engine::CMacro (creation to release) against four bare
// QDBusMessage calls of the same four methods to the same server, on one private bus. The
// "ratio" column is the figure.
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

#include "bench/support/bare_engine_calls.h"
#include "engine/macro_command.h"
#include "platform/dbus_automation.h"
#include "tests/support/private_bus.h"

namespace {

constexpr char kTimeScript[] = "rtar 2 1 66,dde: putv ov00";

void BareQuery() {
  benchmark::DoNotOptimize(bench::BareQuery(kTimeScript));
}

void WholeQuery() {
  engine::CMacro macro;
  macro.Cmd(kTimeScript);
  macro.Execute();
  benchmark::DoNotOptimize(macro.Result());
}

// Both kinds in turn within every iteration, so that the machine's ups and downs fall on both
// alike; the ratio of their summed times is the figure.
void Alternating(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Clock::duration bare{};
  Clock::duration whole{};
  for (auto _ : state) {
    const auto start = Clock::now();
    BareQuery();
    const auto middle = Clock::now();
    WholeQuery();
    whole += Clock::now() - middle;
    bare += middle - start;
  }
  const double bareUs = std::chrono::duration<double, std::micro>(bare).count();
  const double wholeUs = std::chrono::duration<double, std::micro>(whole).count();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["bare_us"] = bareUs / iterations;
  state.counters["whole_us"] = wholeUs / iterations;
  state.counters["ratio"] = wholeUs / bareUs;
}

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
  benchmark::RegisterBenchmark("Alternating", Alternating)->MinTime(4.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return 0;
}
