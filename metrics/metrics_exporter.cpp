#include "metrics/metrics_exporter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <microhttpd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/translation.h"
#include "metrics/listen_address.h"

namespace metrics {
namespace {

constexpr char kPath[] = "/metrics";
constexpr char kContentType[] = "text/plain; version=0.0.4; charset=utf-8";
constexpr char kNotFound[] = "Not found: the figures are at /metrics\n";
constexpr char kNotAllowed[] = "Method not allowed: /metrics answers GET and HEAD\n";

// Why a socket could not listen, for the user: the common causes in words of their own.
std::string Reason(int number) {
  switch (number) {
    case EADDRINUSE:
      return core::Translate("metrics::MetricsExporter", "the address is in use");
    case EADDRNOTAVAIL:
      return core::Translate("metrics::MetricsExporter",
                             "the address is not one of this machine's");
    case EACCES:
      return core::Translate("metrics::MetricsExporter", "permission denied");
    case EAFNOSUPPORT:
      return core::Translate("metrics::MetricsExporter", "IPv6 is not available on this machine");
    default:
      return std::strerror(number);
  }
}

std::string Failure(const std::string& address, const std::string& reason) {
  return core::Substitute(
      core::Translate("metrics::MetricsExporter", "Cannot serve metrics at %1: %2"),
      {address, reason});
}

// A socket listening on `address`, or -1 with errno set.
int Listen(const SocketAddress& address) {
  const int fd =
      ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0)
    return -1;
  const int on = 1;
  const int v6Only = address.anyV6 ? 0 : 1;
  // A restarted monitor binds again at once, past the last run's connections in TIME_WAIT.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
      (address.storage.ss_family != AF_INET6 ||
       ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only) == 0) &&
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.size) == 0 &&
      ::listen(fd, SOMAXCONN) == 0)
    return fd;
  const int number = errno;
  ::close(fd);
  errno = number;
  return -1;
}

int PortOf(int fd) {
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
    return 0;
  return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                           : reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

MHD_Response* FixedResponse(const char* text) {
  return MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text),
                                         MHD_RESPMEM_PERSISTENT);
}

}  // namespace

MetricsExporter::MetricsExporter(Exposition exposition)
    : exposition_(std::move(exposition)),
      notFound_(FixedResponse(kNotFound)),
      notAllowed_(FixedResponse(kNotAllowed)) {
  MHD_add_response_header(notAllowed_, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
}

MetricsExporter::~MetricsExporter() {
  if (daemon_ != nullptr)
    MHD_stop_daemon(daemon_);  // wakes its thread, closes every connection and the socket
  MHD_destroy_response(notFound_);
  MHD_destroy_response(notAllowed_);
}

std::unique_ptr<MetricsExporter> MetricsExporter::Start(const std::string& address,
                                                        Exposition exposition, std::string& error) {
  const std::optional<SocketAddress> socketAddress = SocketAddressOf(address);
  if (!socketAddress) {
    error = Failure(address, Reason(EINVAL));
    return nullptr;
  }
  const int fd = Listen(*socketAddress);
  if (fd < 0) {
    error = Failure(address, Reason(errno));
    return nullptr;
  }
  std::unique_ptr<MetricsExporter> exporter(new MetricsExporter(std::move(exposition)));
  exporter->port_ = PortOf(fd);

  // Called once with the request's headers, then with each piece of its body, then once more
  // when it is whole.
  const auto answer = [](void* self, MHD_Connection* connection, const char* url,
                         const char* method, const char*, const char*, std::size_t* bodySize,
                         void** request) -> MHD_Result {
    auto& exporter = *static_cast<MetricsExporter*>(self);
    // Mistakes are answered at once, with the headers: the library then reads no body and
    // closes the connection.
    if (std::strcmp(url, kPath) != 0)
      return MHD_queue_response(connection, MHD_HTTP_NOT_FOUND, exporter.notFound_);
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
      return MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, exporter.notAllowed_);
    // A scrape is answered once it is whole, so that its connection can stay open.
    if (*request == nullptr) {
      *request = self;
      return MHD_YES;
    }
    if (*bodySize != 0) {
      *bodySize = 0;  // a GET's body means nothing
      return MHD_YES;
    }
    // HEAD gets the same headers, Content-Length included; the library leaves the body out.
    std::string text = exporter.exposition_();
    MHD_Response* response =
        MHD_create_response_from_buffer(text.size(), text.data(), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
      return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kContentType);
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
  };
  // No MHD_USE_ERROR_LOG: a flood of refused connections must not flood stderr as well.
  exporter->daemon_ =
      MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC, 0, nullptr, nullptr, answer,
                       exporter.get(), MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_LIMIT,
                       kConnectionLimit, MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddress,
                       MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_END);
  if (exporter->daemon_ == nullptr) {
    if (::fcntl(fd, F_GETFD) != -1)
      ::close(fd);
    error = Failure(address,
                    core::Translate("metrics::MetricsExporter", "the HTTP server did not start"));
    return nullptr;
  }
  return exporter;
}

}  // namespace metrics
