#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace metrics {

// The fields of a /proc/PID/stat line that the process figures need, in the kernel's units.
struct ProcessStat {
  std::uint64_t userTicks = 0;    // utime, in clock ticks
  std::uint64_t systemTicks = 0;  // stime
  std::uint64_t startTicks = 0;   // starttime, clock ticks after boot
  std::uint64_t virtualBytes = 0;
  std::uint64_t residentPages = 0;
};

// The fields of `line`, or none when it is not a stat line. The command name in parentheses
// may hold anything, spaces and parentheses included; the fields follow its last ")".
std::optional<ProcessStat> ParseProcessStat(std::string_view line);

// The boot time ("btime") in a /proc/stat text, in Unix seconds, or none.
std::optional<std::uint64_t> ParseBootTime(std::string_view text);

// This process's figures, read now from /proc/self and getrlimit, in Prometheus's text format
// and under the names every client library gives them: process_cpu_seconds_total,
// process_resident_memory_bytes, process_virtual_memory_bytes, process_start_time_seconds,
// process_open_fds and process_max_fds (the soft limit). A figure that cannot be read is left
// out. Costs a few reads of /proc, so it is fit for every scrape; callable from any thread.
std::string ProcessExposition();

}  // namespace metrics
