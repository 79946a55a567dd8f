// How fast velmora-sim answers: the time script's requests per second, and the population
// script's reply time for 10, 1,000 and 100,000 individuals, both over the bus against the real
// program (one private bus per engine, world clock stopped for the population sizes) and in
// process (the interpreter alone). Ends with the cost per individual, which stays flat when the
// reply grows linearly with the population.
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
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "simulator/macro_script.h"
#include "simulator/random.h"
#include "simulator/world.h"
#include "tests/support/private_bus.h"

namespace {

// Each engine process is started and stopped by an object that also holds its private bus and its
// client connection. The entry point builds one for the time script and one for each population
// size, then publishes them through the file-level pointers, which the benchmark functions read,
// so those must be set before any benchmark runs. The bus benchmarks load a script into a handle,
// request it and destroy the handle; the in-process ones compile and run the same texts directly.
// Population benchmarks leave a per-individual counter, which the reporter collects and prints
// last.
constexpr char kTimeScript[] = "rtar 2 1 66,dde: putv ov00";
constexpr char kPopulationScript[] =
    "enum 2 20 24,dde: putv ov12,dde: putv ov00,dde: putv ov50,next";
constexpr std::int64_t kPopulations[] = {10, 1000, 100000};

// velmora-sim on a bus of its own, with a client connection to that bus.
class Engine {
 public:
  // `name` must differ for each engine: QtDBus keeps connections by name and would hand back the
  // existing one, which leads to another engine's bus.
  Engine(const std::string& name, const std::vector<std::string>& arguments)
      : bus_(std::make_unique<testsupport::PrivateBus>()),
        connection_(QDBusConnection::connectToBus(QString::fromStdString(bus_->Address()),
                                                  QString::fromStdString(name))) {
    pid_ = fork();  // inherits the bus address that PrivateBus has just set
    if (pid_ == 0) {
      std::vector<char*> argv{const_cast<char*>(VELMORA_SIM_PATH)};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(VELMORA_SIM_PATH, argv.data());
      // Reached only if execv fails; _exit ends the child without running the parent's exit
      // handlers or flushing its copied stdio buffers.
      _exit(127);
    }
    // Polls until the service name is taken: 1000 tries 10 ms apart, so roughly ten seconds before
    // giving up.
    for (int i = 0; i < 1000; ++i) {
      if (connection_.interface()->isServiceRegistered(QStringLiteral("ZEB2.OLE")).value())
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "velmora-sim did not start\n");
    std::exit(1);
  }
  ~Engine() {
    // The destructor body runs before the members go, so the engine is stopped and reaped while
    // its bus still exists.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  QDBusMessage Call(const char* method, const QList<QVariant>& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("ZEB2.OLE"), QStringLiteral("/ZEB2/OLE"),
                                       QStringLiteral("ZEB2.OLE"), QString::fromLatin1(method));
    call.setArguments(arguments);
    // The timeout is in milliseconds, two minutes, well above QtDBus's default, so that a long
    // reply is not cut off.
    return connection_.call(call, QDBus::Block, 120000);
  }
  int Create() {
    // The short makes the argument a 16-bit integer on the wire; a plain int would be sent as a
    // 32-bit one. The handle comes back wrapped in a D-Bus variant, hence the two-step unpacking.
    return Call("CreateCommand", {QVariant::fromValue(short{1})})
        .arguments()
        .value(0)
        .value<QDBusVariant>()
        .variant()
        .toInt();
  }
  // A handle loaded with `script`.
  int Loaded(const char* script) {
    // The caller owns the handle and gives it back with DestroyCommand.
    const int handle = Create();
    Call("LoadCommand", {handle, QString::fromLatin1(script)});
    return handle;
  }

 private:
  // Declared before connection_, whose initializer reads this bus's address; members are built in
  // declaration order.
  std::unique_ptr<testsupport::PrivateBus> bus_;
  QDBusConnection connection_;
  pid_t pid_ = -1;
};

// Neither pointer owns its engine; the owners are locals of main that outlive the benchmark run.
Engine* timeEngine = nullptr;
std::map<std::int64_t, Engine*> populationEngines;

void BusTimeRequest(benchmark::State& state) {
  // Created and loaded outside the loop, so only RequestCommand is timed.
  const int handle = timeEngine->Loaded(kTimeScript);
  for (auto _ : state) {
    const QDBusMessage reply = timeEngine->Call("RequestCommand", {handle, QString()});
    if (!reply.arguments().value(0).toBool())
      state.SkipWithError("the time script did not run");
  }
  state.counters["requests"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  timeEngine->Call("DestroyCommand", {handle});
}

// What the monitor does for every read: create, load, request, destroy.
void BusTimeQuery(benchmark::State& state) {
  for (auto _ : state) {
    const int handle = timeEngine->Loaded(kTimeScript);
    benchmark::DoNotOptimize(timeEngine->Call("RequestCommand", {handle, QString()}));
    timeEngine->Call("DestroyCommand", {handle});
  }
  state.counters["queries"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void BusPopulationRequest(benchmark::State& state) {
  const std::int64_t population = state.range(0);
  // at() throws for a size without an engine; main fills the map and registers the sizes from the
  // same kPopulations.
  Engine& engine = *populationEngines.at(population);
  const int handle = engine.Loaded(kPopulationScript);
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QDBusMessage reply = engine.Call("RequestCommand", {handle, QString()});
    // The reply text is the third output argument. The size counts UTF-16 units, and the last
    // iteration's value is the one reported.
    bytes = reply.arguments().value(2).toString().size();
  }
  state.counters["reply_chars"] = static_cast<double>(bytes);
  // Rate and invert together give seconds per individual: 1000 iterations over 1000 individuals in
  // 2 s are 500,000 a second, inverted to 2e-6 s.
  state.counters["per_individual"] =
      benchmark::Counter(static_cast<double>(state.iterations() * population),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  engine.Call("DestroyCommand", {handle});
}

void InProcessTimeRun(benchmark::State& state) {
  // World and compiled script are built before the loop, so neither setup nor compilation is
  // timed.
  const velmora::World world(velmora::WorldSettings{});
  const velmora::MacroScript script = velmora::MacroScript::Compile(kTimeScript);
  velmora::Random chooser(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(script.Run(world.Store(), chooser));
  state.counters["runs"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void InProcessPopulationRun(benchmark::State& state) {
  const std::int64_t population = state.range(0);
  const velmora::World world(velmora::WorldSettings{.population = population});
  const velmora::MacroScript script = velmora::MacroScript::Compile(kPopulationScript);
  velmora::Random chooser(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(script.Run(world.Store(), chooser));
  // The same formula as over the bus, but on CPU time, since these benchmarks are registered
  // without UseRealTime.
  state.counters["per_individual"] =
      benchmark::Counter(static_cast<double>(state.iterations() * population),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Prints the reply time per individual of each population benchmark after the table.
class LinearityReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Only the population benchmarks set this counter, so its presence selects them. The value
      // is in seconds, and 1e9 turns it into nanoseconds: 2e-6 becomes 2000.
      const auto found = run.counters.find("per_individual");
      if (found != run.counters.end())
        perIndividual_.emplace_back(run.benchmark_name(), found->second.value * 1e9);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nReply time per individual (flat = linear growth):\n");
    for (const auto& [name, nanoseconds] : perIndividual_)
      std::printf("  %-48s %8.1f ns\n", name.c_str(), nanoseconds);
  }

 private:
  std::vector<std::pair<std::string, double>> perIndividual_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Engine time("bench-time", {});
  timeEngine = &time;
  std::vector<std::unique_ptr<Engine>> engines;
  for (const std::int64_t population : kPopulations) {
    // Held by pointer so that an engine keeps its address when the vector grows; the map stores
    // that address.
    engines.push_back(std::make_unique<Engine>(
        "bench-" + std::to_string(population),
        std::vector<std::string>{"--rate=0", "--population=" + std::to_string(population)}));
    populationEngines[population] = engines.back().get();
  }

  benchmark::Initialize(&argc, argv);
  // Wall time, because the engine works in another process and this thread's CPU time would leave
  // its share out.
  benchmark::RegisterBenchmark("Bus/TimeRequest", BusTimeRequest)->UseRealTime()->MinTime(1.0);
  benchmark::RegisterBenchmark("Bus/TimeQuery", BusTimeQuery)->UseRealTime()->MinTime(1.0);
  for (const std::int64_t population : kPopulations) {
    benchmark::RegisterBenchmark("Bus/PopulationRequest", BusPopulationRequest)
        ->Arg(population)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1.0);
  }
  benchmark::RegisterBenchmark("InProcess/TimeRun", InProcessTimeRun);
  for (const std::int64_t population : kPopulations) {
    benchmark::RegisterBenchmark("InProcess/PopulationRun", InProcessPopulationRun)
        ->Arg(population)
        ->Unit(benchmark::kMicrosecond);
  }
  LinearityReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
