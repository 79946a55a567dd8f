// The metrics exporter on loopback: what address it listens on, what it serves, a port that is
// taken, and scrapes while the window's thread changes the figures.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sampling/monitor_figures.h"
#include "window/metrics_exporter.h"

namespace {

using window::MetricsExporter;
using window::MetricsListenAddress;

TEST(MetricsListenAddress, AnAddressAndPortOrAPortAloneForThisMachine) {
  const struct {
    const char* text;
    std::optional<std::string> address;
  } rows[] = {
      {"9464", "127.0.0.1:9464"},
      {"127.0.0.1:9464", "127.0.0.1:9464"},
      {"0.0.0.0:80", "0.0.0.0:80"},
      {"[::1]:9464", "[::1]:9464"},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"65536", std::nullopt},
      {"+9464", std::nullopt},
      {"localhost:9464", std::nullopt},
      {"::1:9464", std::nullopt},
      {"127.0.0.1:", std::nullopt},
      {":9464", std::nullopt},
      {"127.0.0.1:94x", std::nullopt},
      {"[127.0.0.1]:9464", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(MetricsListenAddress(row.text), row.address);
  }
}

// A port on loopback that nothing listens on just now.
int FreePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(probe);
  return ntohs(address.sin_port);
}

// The answer to a GET of `path`, status line first, or an empty text when nothing answers.
std::string Get(int port, const std::string& path) {
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval limit{5, 0};  // a server that does not answer fails the test, not hangs it
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    if (::write(client, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t got;
      while ((got = ::read(client, buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(client);
  return answer;
}

// The status code of an answer, such as "200".
std::string Status(const std::string& answer) {
  return answer.rfind("HTTP/1.", 0) == 0 ? answer.substr(9, 3) : "none: " + answer;
}

TEST(MetricsExporter, ServesTheFiguresAtMetricsAndNothingElse) {
  sampling::MonitorFigures figures;
  figures.SetRunning(true);
  const std::string address = "127.0.0.1:" + std::to_string(FreePort());
  std::string error;
  auto exporter = MetricsExporter::Start(address, figures.Registry(), error);
  ASSERT_NE(exporter, nullptr) << error;
  const int port = exporter->Port();

  const std::string metrics = Get(port, "/metrics");
  EXPECT_EQ(Status(metrics), "200");
  EXPECT_NE(metrics.find("\ntavrel_monitoring_running 1\n"), std::string::npos) << metrics;
  for (const char* other : {"/", "/metrics/", "/metrics/x", "/index.html", "/metricsx"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(Status(Get(port, other)), "404");
  }

  // A port that is taken is refused, naming the address.
  auto second = MetricsExporter::Start(address, figures.Registry(), error);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(error.find(address), std::string::npos) << error;

  exporter.reset();
  EXPECT_EQ(Get(port, "/metrics"), "") << "nothing listens once the exporter is gone";
}

// The window's thread adds and removes the totals while scrapes collect them.
TEST(MetricsExporter, ScrapesWhileTheFiguresChange) {
  sampling::MonitorFigures figures;
  std::string error;
  auto exporter =
      MetricsExporter::Start("127.0.0.1:" + std::to_string(FreePort()), figures.Registry(), error);
  ASSERT_NE(exporter, nullptr) << error;
  std::atomic<bool> done = false;
  std::atomic<int> scrapes = 0;
  std::thread scraper([&] {
    while (!done) {
      if (Status(Get(exporter->Port(), "/metrics")) == "200")
        ++scrapes;
    }
  });
  sampling::ReadingsTable readings;
  readings[0] = {sampling::CellValue::Number(1), sampling::CellValue::Text("2"),
                 sampling::CellValue::Text("3")};
  const sampling::TotalsRow totals = {sampling::CellValue::Number(1),
                                      sampling::CellValue::Number(2),
                                      sampling::CellValue::Number(3)};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  for (int i = 0; std::chrono::steady_clock::now() < until || scrapes < 5; ++i) {
    if (i % 2 == 0)
      figures.TakeSample(i, readings, totals, std::chrono::system_clock::now());
    else
      figures.TakeSample(i, {}, {}, std::chrono::system_clock::now());
    figures.CountTick();
    figures.ObserveQuery(std::chrono::microseconds(i % 1000));
    if (std::chrono::steady_clock::now() > until + std::chrono::seconds(10))
      break;  // scrapes that never come are the failure below
  }
  done = true;
  scraper.join();
  EXPECT_GE(scrapes, 5) << "scrapes answered meanwhile";
}

}  // namespace
