#pragma once

#include <dirent.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace metrics {

// The start time (field 22, starttime: clock ticks after boot) of a /proc/PID/stat line, or
// none when it is not a stat line. The command name in parentheses may hold anything, spaces
// and parentheses included; the fields follow its last ")".
std::optional<std::uint64_t> ParseStartTicks(std::string_view line);

// The boot time ("btime") in a /proc/stat text, in Unix seconds, or none.
std::optional<std::uint64_t> ParseBootTime(std::string_view text);

// The first two fields of a /proc/PID/statm text: the virtual and the resident size, in pages.
struct MemoryPages {
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
};
std::optional<MemoryPages> ParseStatm(std::string_view text);

// This process's figures under the names every Prometheus client library gives them:
// process_cpu_seconds_total, process_resident_memory_bytes, process_virtual_memory_bytes,
// process_start_time_seconds, process_open_fds and process_max_fds (the soft limit). A figure
// that cannot be read is left out.
//
// Made for a scrape at any rate: the start time is read once; the files of /proc that change
// are opened once and read again from their start for each exposition. One caller at a time.
class ProcessFigures {
 public:
  ProcessFigures();
  ~ProcessFigures();
  ProcessFigures(const ProcessFigures&) = delete;
  ProcessFigures& operator=(const ProcessFigures&) = delete;

  // The figures as they are now, in Prometheus's text format.
  std::string Exposition();

 private:
  int statm_ = -1;                   // /proc/self/statm
  DIR* fds_ = nullptr;               // /proc/self/fd
  std::optional<double> startTime_;  // Unix seconds
};

}  // namespace metrics
