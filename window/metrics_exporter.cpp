#include "window/metrics_exporter.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <prometheus/exposer.h>
#include <prometheus/registry.h>

#include <QCoreApplication>

#include <charconv>
#include <exception>
#include <utility>
#include <vector>

namespace window {
namespace {

std::optional<int> PortOf(std::string_view text) {
  int port = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || failed != std::errc() || end != text.data() + text.size() || port < 1 ||
      port > 65535)
    return std::nullopt;
  return port;
}

}  // namespace

std::optional<std::string> MetricsListenAddress(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    // A port alone is this machine only; other machines are reached by naming an address.
    if (const auto port = PortOf(text))
      return "127.0.0.1:" + std::to_string(*port);
    return std::nullopt;
  }
  const auto port = PortOf(text.substr(colon + 1));
  std::string host(text.substr(0, colon));
  if (!port || host.empty())
    return std::nullopt;
  in_addr v4{};
  in6_addr v6{};
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed ? inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) != 1
                : inet_pton(AF_INET, host.c_str(), &v4) != 1)
    return std::nullopt;
  return host + ":" + std::to_string(*port);
}

MetricsExporter::MetricsExporter(std::shared_ptr<prometheus::Registry> registry,
                                 std::unique_ptr<prometheus::Exposer> exposer)
    : registry_(std::move(registry)), exposer_(std::move(exposer)) {
  // "$": this path alone; civetweb would serve any path below it too.
  exposer_->RegisterCollectable(registry_, "/metrics$");
}

MetricsExporter::~MetricsExporter() = default;

std::unique_ptr<MetricsExporter> MetricsExporter::Start(
    const std::string& address, std::shared_ptr<prometheus::Registry> registry,
    std::string& error) {
  try {
    // Connections are kept open between scrapes, as Prometheus keeps them: a new connection
    // for each costs the monitor more than the scrape itself. A kept connection holds a
    // thread until it has been idle for a while, so there are threads for a few scrapers.
    auto exposer = std::make_unique<prometheus::Exposer>(std::vector<std::string>{
        "listening_ports", address, "num_threads", "4", "enable_keep_alive", "yes",
        "keep_alive_timeout_ms", "20000", "tcp_nodelay", "1"});
    return std::unique_ptr<MetricsExporter>(
        new MetricsExporter(std::move(registry), std::move(exposer)));
  } catch (const std::exception&) {
    // The server's own text only says that it could not start; the cause is nearly always a
    // port in use or not ours to bind.
    error = QCoreApplication::translate("window::MetricsExporter",
                                        "Cannot serve metrics at %1: the address cannot be bound")
                .arg(QString::fromStdString(address))
                .toStdString();
    return nullptr;
  }
}

int MetricsExporter::Port() const {
  const std::vector<int> ports = exposer_->GetListeningPorts();
  return ports.empty() ? 0 : ports.front();
}

}  // namespace window
