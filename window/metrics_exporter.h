#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace prometheus {
class Exposer;
class Registry;
}  // namespace prometheus

namespace window {

// The address to listen on for "ADDRESS:PORT" (an IPv4 address, or an IPv6 one in brackets)
// or a port alone, which means 127.0.0.1; none when `text` is neither. Ports 1 to 65535.
std::optional<std::string> MetricsListenAddress(std::string_view text);

// Serves a registry's figures in Prometheus's text format at http://ADDRESS:PORT/metrics,
// from threads of its own (prometheus-cpp's pull exposer), and nothing else: any other path is
// not found. Serving stops when the exporter is destroyed.
class MetricsExporter {
 public:
  // Listening on `address` (as MetricsListenAddress gives it), or null with `error` naming the
  // address when it cannot be bound.
  static std::unique_ptr<MetricsExporter> Start(const std::string& address,
                                                std::shared_ptr<prometheus::Registry> registry,
                                                std::string& error);
  ~MetricsExporter();
  MetricsExporter(const MetricsExporter&) = delete;
  MetricsExporter& operator=(const MetricsExporter&) = delete;

  // The port it listens on.
  int Port() const;

 private:
  MetricsExporter(std::shared_ptr<prometheus::Registry> registry,
                  std::unique_ptr<prometheus::Exposer> exposer);

  std::shared_ptr<prometheus::Registry> registry_;  // the exposer holds it weakly
  std::unique_ptr<prometheus::Exposer> exposer_;
};

}  // namespace window
