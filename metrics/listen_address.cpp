#include "metrics/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace metrics {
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

}  // namespace metrics
