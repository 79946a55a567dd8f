#pragma once

#include <optional>
#include <sstream>
#include <string>

namespace metricstest {

// The value of the series `name` (with its labels, as written) in a text in Prometheus's
// format, or none when it is absent.
inline std::optional<double> ValueOf(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + " ", 0) == 0)
      return std::stod(line.substr(name.size() + 1));
  }
  return std::nullopt;
}

}  // namespace metricstest
