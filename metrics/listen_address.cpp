#include "metrics/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdint>

namespace metrics {
namespace {

// The whole of `text` as a port number from 0 to 65535, or none.
std::optional<int> PortOf(std::string_view text) {
  int port = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || failed != std::errc() || end != text.data() + text.size() || port < 0 ||
      port > 65535)
    return std::nullopt;
  return port;
}

}  // namespace

std::optional<SocketAddress> SocketAddressOf(std::string_view address) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  const std::optional<int> port = PortOf(address.substr(colon + 1));
  if (!port)
    return std::nullopt;
  const std::string host(address.substr(0, colon));
  SocketAddress result;
  result.port = *port;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(result.storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(*port));
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6.sin6_addr) != 1)
      return std::nullopt;
    result.size = sizeof v6;
    result.anyV6 = IN6_IS_ADDR_UNSPECIFIED(&v6.sin6_addr);
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(result.storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(*port));
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) != 1)
      return std::nullopt;
    result.size = sizeof v4;
  }
  return result;
}

std::optional<std::string> MetricsListenAddress(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  // A port alone is this machine only; other machines are reached by naming an address.
  const std::string address =
      colon == std::string_view::npos ? "127.0.0.1:" + std::string(text) : std::string(text);
  const std::optional<SocketAddress> socket = SocketAddressOf(address);
  if (!socket || socket->port == 0)
    return std::nullopt;
  return address.substr(0, address.rfind(':') + 1) + std::to_string(socket->port);
}

}  // namespace metrics
