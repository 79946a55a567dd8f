// What a scrape costs the monitor, piece by piece: the figures' text after a change (a tick
// and a sample, serialized anew) and between changes (kept), this process's figures from
// /proc, and a whole scrape over loopback through the exporter.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/metrics/tick_figures.h"
#include "metrics/metrics_exporter.h"
#include "metrics/monitor_figures.h"
#include "metrics/process_figures.h"

namespace {

using bench::TickWithASample;

void ExpositionAfterAChange(benchmark::State& state) {
  metrics::MonitorFigures figures;
  figures.SetEngineLocation({});
  int n = 0;
  for (auto _ : state) {
    TickWithASample(figures, ++n);
    benchmark::DoNotOptimize(figures.Exposition());
  }
}
BENCHMARK(ExpositionAfterAChange);

void ExpositionKept(benchmark::State& state) {
  metrics::MonitorFigures figures;
  TickWithASample(figures, 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(figures.Exposition());
}
BENCHMARK(ExpositionKept);

void ProcessFigures(benchmark::State& state) {
  metrics::ProcessFigures process;
  for (auto _ : state)
    benchmark::DoNotOptimize(process.Exposition());
}
BENCHMARK(ProcessFigures);

// One scrape on a kept connection, as Prometheus makes them; the figures change before each.
void ScrapeOverLoopback(benchmark::State& state) {
  metrics::MonitorFigures figures;
  metrics::ProcessFigures process;
  std::string error;
  const auto exporter = metrics::MetricsExporter::Start(
      "127.0.0.1:0", [&figures, &process] { return figures.Exposition() + process.Exposition(); },
      error);
  if (!exporter) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(exporter->Port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n";
  char buffer[65536];
  int n = 0;
  for (auto _ : state) {
    TickWithASample(figures, ++n);
    if (::write(client, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      break;
    // The answer ends with the process figures' last line.
    std::string answer;
    while (answer.find("process_max_fds ") == std::string::npos || answer.back() != '\n') {
      const ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) {
        state.SkipWithError("the connection closed");
        ::close(client);
        return;
      }
      answer.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(client);
}
BENCHMARK(ScrapeOverLoopback)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
