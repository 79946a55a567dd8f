// What --metrics accepts as the address to listen on.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "metrics/listen_address.h"

namespace {

TEST(MetricsListenAddress, AnAddressAndPortOrAPortAloneForThisMachine) {
  const struct {
    const char* text;
    std::optional<std::string> address;
  } rows[] = {
      {"9464", "127.0.0.1:9464"},
      {"127.0.0.1:9464", "127.0.0.1:9464"},
      {"0.0.0.0:80", "0.0.0.0:80"},
      {"[::1]:9464", "[::1]:9464"},
      {"[::]:9464", "[::]:9464"},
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
    EXPECT_EQ(metrics::MetricsListenAddress(row.text), row.address);
  }
}

}  // namespace
