/*
 * Reads this process's CPU time, memory, start time and descriptor counts from the system and
 * gives them as Prometheus text. The constructor works out the start time, which cannot change,
 * and opens the two /proc entries that Exposition() reads again on every call. Exposition()
 * gathers a list of metric families, adding one for each figure it could read, and serializes the
 * list at the end. The parsers take plain text, so they work without /proc.
 */
#include "metrics/process_figures.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <charconv>
#include <vector>

namespace metrics {
namespace {

// The whole of a small file of /proc, or none.
std::optional<std::string> ReadSmallFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  std::string text;
  char buffer[4096];
  // Files of /proc report no useful size, so this reads until the end. A negative count after the
  // loop means that a read failed, and the part already read is dropped.
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  if (got < 0)
    return std::nullopt;
  return text;
}

// The next field of `text` separated by blanks, consumed; empty at the end.
std::string_view NextField(std::string_view& text) {
  const std::size_t begin = text.find_first_not_of(" \n");
  if (begin == std::string_view::npos) {
    text = {};
    return {};
  }
  // At the last field `end` is npos, and substr() cuts the length to what is left. From " 12 34"
  // this gives "12" and leaves " 34".
  const std::size_t end = text.find_first_of(" \n", begin);
  const std::string_view field = text.substr(begin, end - begin);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  return field;
}

// Accepts a field only when all of it is a number that fits: "12kB" stops early, "-1" has no
// digits at its start for an unsigned type, and a value over 64 bits is reported as out of range.
bool ToNumber(std::string_view field, std::uint64_t& number) {
  const auto [end, failed] = std::from_chars(field.data(), field.data() + field.size(), number);
  return !field.empty() && failed == std::errc() && end == field.data() + field.size();
}

// Unix seconds at boot.
std::optional<std::uint64_t> BootTime() {
  const std::optional<std::string> text = ReadSmallFile("/proc/stat");
  return text ? ParseBootTime(*text) : std::nullopt;
}

// The value must go into the member that matches the type, since the serializer picks the member
// by type.
void Add(std::vector<prometheus::MetricFamily>& families, const char* name, const char* help,
         prometheus::MetricType type, double value) {
  prometheus::ClientMetric metric;
  if (type == prometheus::MetricType::Counter)
    metric.counter.value = value;
  else
    metric.gauge.value = value;
  families.push_back({name, help, type, {metric}});
}

}  // namespace

std::optional<std::uint64_t> ParseStartTicks(std::string_view line) {
  const std::size_t close = line.rfind(')');
  // A missing "(" is caught here too, since npos is greater than any position found.
  if (close == std::string_view::npos || line.find('(') > close)
    return std::nullopt;
  std::string_view rest = line.substr(close + 1);
  // The fields from 3 (state) on, numbered as in proc(5).
  for (int field = 3; field < 22; ++field) {
    // Passes over fields 3 to 21, 19 in all, so that the next one is field 22. A line that ends
    // sooner is refused.
    if (NextField(rest).empty())
      return std::nullopt;
  }
  std::uint64_t ticks = 0;
  if (!ToNumber(NextField(rest), ticks))
    return std::nullopt;
  return ticks;
}

std::optional<MemoryPages> ParseStatm(std::string_view text) {
  MemoryPages pages;
  // The || runs left to right, so the size is consumed before the resident count: "250 100 30"
  // gives 250 and 100.
  if (!ToNumber(NextField(text), pages.size) || !ToNumber(NextField(text), pages.resident))
    return std::nullopt;
  return pages;
}

std::optional<std::uint64_t> ParseBootTime(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the end of the text; `at` then lands beyond it and the
    // loop stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    // Compares the whole first field, so a longer name that starts the same does not match. The
    // first match decides, even when its value is malformed.
    if (NextField(line) == "btime") {
      std::uint64_t seconds = 0;
      if (ToNumber(NextField(line), seconds) && NextField(line).empty())
        return seconds;
      return std::nullopt;
    }
    at = end + 1;
  }
  return std::nullopt;
}

ProcessFigures::ProcessFigures()
    : statm_(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC)), fds_(::opendir("/proc/self/fd")) {
  const std::optional<std::string> line = ReadSmallFile("/proc/self/stat");
  const std::optional<std::uint64_t> ticks = line ? ParseStartTicks(*line) : std::nullopt;
  // Needs both parts: booted at 1000 and started 250 ticks later, at 100 ticks a second, gives
  // 1002.5.
  if (const std::optional<std::uint64_t> boot = BootTime(); boot && ticks)
    startTime_ = static_cast<double>(*boot) +
                 static_cast<double>(*ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

ProcessFigures::~ProcessFigures() {
  if (statm_ >= 0)
    ::close(statm_);
  if (fds_ != nullptr)
    ::closedir(fds_);
}

std::string ProcessFigures::Exposition() {
  using prometheus::MetricType;
  std::vector<prometheus::MetricFamily> families;
  rusage used{};
  if (::getrusage(RUSAGE_SELF, &used) == 0) {
    const auto seconds = [](const timeval& time) {
      return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    Add(families, "process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
        MetricType::Counter, seconds(used.ru_utime) + seconds(used.ru_stime));
  }
  char text[256];
  // Reading at offset 0 gets the current figures each time without moving the descriptor's
  // position.
  const ssize_t got = statm_ >= 0 ? ::pread(statm_, text, sizeof text - 1, 0) : -1;
  if (const std::optional<MemoryPages> pages =
          got > 0 ? ParseStatm(std::string_view(text, static_cast<std::size_t>(got)))
                  : std::nullopt) {
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    Add(families, "process_resident_memory_bytes", "Resident memory size in bytes.",
        MetricType::Gauge, static_cast<double>(pages->resident) * page);
    Add(families, "process_virtual_memory_bytes", "Virtual memory size in bytes.",
        MetricType::Gauge, static_cast<double>(pages->size) * page);
  }
  if (startTime_)
    Add(families, "process_start_time_seconds",
        "Start time of the process since unix epoch in seconds.", MetricType::Gauge, *startTime_);
  if (fds_ != nullptr) {
    // Listed again from the start: the descriptors open now, the two kept here included.
    ::rewinddir(fds_);
    int open = 0;
    while (const dirent* entry = ::readdir(fds_)) {
      // Skips "." and ".."; the other names are descriptor numbers.
      if (entry->d_name[0] != '.')
        ++open;
    }
    Add(families, "process_open_fds", "Number of open file descriptors.", MetricType::Gauge, open);
  }
  rlimit limit{};
  // An unlimited setting has no number to show, so the figure is left out.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    Add(families, "process_max_fds", "Maximum number of open file descriptors.", MetricType::Gauge,
        static_cast<double>(limit.rlim_cur));
  return prometheus::TextSerializer().Serialize(families);
}

}  // namespace metrics
