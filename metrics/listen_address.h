#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace metrics {

// The address to listen on for "ADDRESS:PORT" (an IPv4 address, or an IPv6 one in brackets)
// or a port alone, which means 127.0.0.1; none when `text` is neither. Ports 1 to 65535.
std::optional<std::string> MetricsListenAddress(std::string_view text);

}  // namespace metrics
