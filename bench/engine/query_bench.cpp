// The cost of one whole engine query through CMacro (creation to release) against four bare
// calls of the same four methods to the same server, on one private bus. "SdBusFloor" pits it
// against bare sd-bus calls, the library of the engine link; its "ratio" column is the figure.
// "QtDBusFloor" pits it against bare QDBusMessage calls, for comparison. They run apart: QtDBus's
// thread is still busy after its calls return and would slow whatever came next. The "cpu"
// columns are this thread's CPU time per query.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/support/bare_engine_calls.h"
#include "bench/support/bare_sd_bus_calls.h"
#include "engine/macro_command.h"
#include "platform/dbus/bus_automation.h"
#include "tests/support/private_bus.h"

namespace {

constexpr char kTimeScript[] = "rtar 2 1 66,dde: putv ov00";

void WholeQuery() {
  engine::CMacro macro;
  macro.Cmd(kTimeScript);
  macro.Execute();
  benchmark::DoNotOptimize(macro.Result());
}

struct Floor {
  const char* name;
  std::function<void()> query;
};

double ThreadCpuUs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The floor's query and the whole query in turn within every iteration, so that the machine's
// ups and downs fall on both alike; the ratio of their summed times is the figure.
void Alternating(benchmark::State& state, const Floor& floor) {
  using Clock = std::chrono::steady_clock;
  Clock::duration bare{};
  Clock::duration whole{};
  double bareCpu = 0;
  double wholeCpu = 0;
  for (auto _ : state) {
    const double cpuStart = ThreadCpuUs();
    const auto start = Clock::now();
    floor.query();
    const auto middle = Clock::now();
    const double cpuMiddle = ThreadCpuUs();
    WholeQuery();
    whole += Clock::now() - middle;
    bare += middle - start;
    wholeCpu += ThreadCpuUs() - cpuMiddle;
    bareCpu += cpuMiddle - cpuStart;
  }
  const double bareUs = std::chrono::duration<double, std::micro>(bare).count();
  const double wholeUs = std::chrono::duration<double, std::micro>(whole).count();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["bare_us"] = bareUs / iterations;
  state.counters["whole_us"] = wholeUs / iterations;
  state.counters["bare_cpu_us"] = bareCpu / iterations;
  state.counters["whole_cpu_us"] = wholeCpu / iterations;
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
  bench::BareSdBus sdBus;
  const Floor floors[] = {
      {"SdBusFloor", [&sdBus] { benchmark::DoNotOptimize(sdBus.Query(kTimeScript)); }},
      {"QtDBusFloor", [] { benchmark::DoNotOptimize(bench::BareQuery(kTimeScript)); }},
  };
  for (const Floor& floor : floors)
    benchmark::RegisterBenchmark(floor.name, Alternating, floor)->MinTime(4.0);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return 0;
}
