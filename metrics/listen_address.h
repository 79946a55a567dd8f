#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>

namespace metrics {

// A listening address as a socket takes it.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t size = 0;
  bool anyV6 = false;  // "[::]": IPv4 is served on it too
  int port = 0;
};

// "A.B.C.D:PORT" or "[V6]:PORT" (PORT 0 to 65535, 0 for any free one) as a socket address, or
// none when `address` is neither.
std::optional<SocketAddress> SocketAddressOf(std::string_view address);

// The address to listen on for "ADDRESS:PORT" (an IPv4 address, or an IPv6 one in brackets)
// or a port alone, which means 127.0.0.1; none when `text` is neither. Ports 1 to 65535.
std::optional<std::string> MetricsListenAddress(std::string_view text);

}  // namespace metrics
