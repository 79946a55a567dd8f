#include "metrics/process_figures.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>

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
  const std::size_t end = text.find_first_of(" \n", begin);
  const std::string_view field = text.substr(begin, end - begin);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  return field;
}

bool ToNumber(std::string_view field, std::uint64_t& number) {
  const auto [end, failed] = std::from_chars(field.data(), field.data() + field.size(), number);
  return !field.empty() && failed == std::errc() && end == field.data() + field.size();
}

// The open descriptors of this process, not counting the one that lists them.
std::optional<double> OpenDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr)
    return std::nullopt;
  int count = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.')
      ++count;
  }
  ::closedir(folder);
  return count - 1;
}

// Unix seconds at boot; it does not change while the process lives.
std::optional<std::uint64_t> BootTime() {
  static const std::optional<std::uint64_t> boot = [] {
    const std::optional<std::string> text = ReadSmallFile("/proc/stat");
    return text ? ParseBootTime(*text) : std::nullopt;
  }();
  return boot;
}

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

std::optional<ProcessStat> ParseProcessStat(std::string_view line) {
  const std::size_t close = line.rfind(')');
  if (close == std::string_view::npos || line.find('(') > close)
    return std::nullopt;
  std::string_view rest = line.substr(close + 1);
  // Fields 3 (state) on, numbered as in proc(5); those wanted are 14, 15, 22, 23 and 24.
  ProcessStat stat;
  const std::pair<int, std::uint64_t*> wanted[] = {{14, &stat.userTicks},
                                                   {15, &stat.systemTicks},
                                                   {22, &stat.startTicks},
                                                   {23, &stat.virtualBytes},
                                                   {24, &stat.residentPages}};
  int number = 3;
  for (const auto& [field, into] : wanted) {
    for (; number < field; ++number) {
      if (NextField(rest).empty())
        return std::nullopt;
    }
    if (!ToNumber(NextField(rest), *into))
      return std::nullopt;
    ++number;
  }
  return stat;
}

std::optional<std::uint64_t> ParseBootTime(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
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

std::string ProcessExposition() {
  using prometheus::MetricType;
  std::vector<prometheus::MetricFamily> families;
  const std::optional<std::string> line = ReadSmallFile("/proc/self/stat");
  if (const std::optional<ProcessStat> stat = line ? ParseProcessStat(*line) : std::nullopt) {
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    Add(families, "process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
        MetricType::Counter, static_cast<double>(stat->userTicks + stat->systemTicks) / ticks);
    Add(families, "process_resident_memory_bytes", "Resident memory size in bytes.",
        MetricType::Gauge,
        static_cast<double>(stat->residentPages) * static_cast<double>(::sysconf(_SC_PAGESIZE)));
    Add(families, "process_virtual_memory_bytes", "Virtual memory size in bytes.",
        MetricType::Gauge, static_cast<double>(stat->virtualBytes));
    if (const std::optional<std::uint64_t> boot = BootTime())
      Add(families, "process_start_time_seconds",
          "Start time of the process since unix epoch in seconds.", MetricType::Gauge,
          static_cast<double>(*boot) + static_cast<double>(stat->startTicks) / ticks);
  }
  if (const std::optional<double> open = OpenDescriptors())
    Add(families, "process_open_fds", "Number of open file descriptors.", MetricType::Gauge, *open);
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    Add(families, "process_max_fds", "Maximum number of open file descriptors.", MetricType::Gauge,
        static_cast<double>(limit.rlim_cur));
  return prometheus::TextSerializer().Serialize(families);
}

}  // namespace metrics
