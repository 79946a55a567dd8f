#pragma once

#include <functional>
#include <memory>
#include <string>

struct MHD_Daemon;
struct MHD_Response;

namespace metrics {

// Serves a text in Prometheus's text format at http://ADDRESS:PORT/metrics, from one thread of
// its own (libmicrohttpd's, waiting on epoll for all connections at once), so that no client,
// idle, slow or flooding, holds up another's scrape:
//
//   GET and HEAD /metrics   200, the text (HEAD: its headers alone)
//   other methods there     405, with "Allow: GET, HEAD"
//   any other path          404
//
// At most kConnectionsPerAddress connections from one address (one more is closed at once,
// unanswered) and kConnectionLimit in all (one more waits, unaccepted, until another ends). A
// connection that sends or takes nothing for kIdleSeconds is closed. Serving stops when the
// exporter is destroyed, at once: open connections are closed, none is waited for.
class MetricsExporter {
 public:
  static constexpr unsigned kConnectionLimit = 256;
  static constexpr unsigned kConnectionsPerAddress = 16;
  static constexpr unsigned kIdleSeconds = 10;

  // Gives the text for one scrape; called on the exporter's thread.
  using Exposition = std::function<std::string()>;

  // Listening on `address` (as MetricsListenAddress gives it, or with the port 0 for any free
  // one; an IPv6 address is served on IPv6 alone, but "[::]" takes IPv4 too), or null with
  // `error` naming the address and why it cannot be served there.
  static std::unique_ptr<MetricsExporter> Start(const std::string& address, Exposition exposition,
                                                std::string& error);
  ~MetricsExporter();
  MetricsExporter(const MetricsExporter&) = delete;
  MetricsExporter& operator=(const MetricsExporter&) = delete;

  // The port it listens on.
  int Port() const { return port_; }

 private:
  explicit MetricsExporter(Exposition exposition);

  Exposition exposition_;
  int port_ = 0;
  MHD_Response* notFound_ = nullptr;
  MHD_Response* notAllowed_ = nullptr;
  MHD_Daemon* daemon_ = nullptr;
};

}  // namespace metrics
