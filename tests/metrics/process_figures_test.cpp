// This process's figures: the stat line read right, whatever the command's name holds, and the
// live figures in the units Prometheus's conventions give them.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "metrics/process_figures.h"
#include "tests/metrics/exposition.h"

namespace {

using metrics::ParseBootTime;
using metrics::ParseProcessStat;
using metrics::ProcessExposition;
using metricstest::ValueOf;

// Fields 3 to 24 of a stat line after its command name, with utime 150, stime 50,
// starttime 4200, vsize 123456789 and rss 2048.
constexpr char kFields[] = " S 1 2 3 4 5 6 7 8 9 10 150 50 0 0 20 0 1 0 4200 123456789 2048 x y";

TEST(ProcessFigures, TheStatLineIsReadAfterTheCommandsLastParenthesis) {
  const struct {
    std::string line;
    bool read;
  } rows[] = {
      {std::string("1234 (tavrel-monitor)") + kFields, true},
      {std::string("1234 (a b) (c) 7 8)") + kFields, true},  // a name may hold ") " itself
      {std::string("1234 ()") + kFields, true},
      {"1234 (tavrel-monitor) S 1 2 3 4 5 6 7 8 9 10 150 50", false},  // cut short
      {"1234 (tavrel-monitor) S 1 2 3 4 5 6 7 8 9 10 15x 50 0 0 20 0 1 0 4200 1 2", false},
      {"1234 (tavrel-monitor) S 1 2 3 4 5 6 7 8 9 10 -1 50 0 0 20 0 1 0 4200 1 2", false},
      {std::string("1234 tavrel-monitor") + kFields, false},
      {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const auto stat = ParseProcessStat(row.line);
    ASSERT_EQ(stat.has_value(), row.read);
    if (!stat)
      continue;
    EXPECT_EQ(stat->userTicks, 150u);
    EXPECT_EQ(stat->systemTicks, 50u);
    EXPECT_EQ(stat->startTicks, 4200u);
    EXPECT_EQ(stat->virtualBytes, 123456789u);
    EXPECT_EQ(stat->residentPages, 2048u);
  }
}

TEST(ProcessFigures, TheBootTimeIsTheBtimeLine) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> boot;
  } rows[] = {
      {"cpu  1 2 3\ncpu0 1 2 3\nintr 5\nbtime 1714555800\nprocesses 99\n", 1714555800},
      {"btime 17\n", 17},
      {"btime 17", 17},
      {"cpu 1 2 3\nprocesses 99\n", std::nullopt},
      {"btime\n", std::nullopt},
      {"btime 17x\n", std::nullopt},
      {"xbtime 17\n", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseBootTime(row.text), row.boot);
  }
}

TEST(ProcessFigures, ThisProcessInBaseUnits) {
  const std::string text = ProcessExposition();
  for (const auto& [name, type] : {std::pair{"process_cpu_seconds_total", "counter"},
                                   {"process_resident_memory_bytes", "gauge"},
                                   {"process_virtual_memory_bytes", "gauge"},
                                   {"process_start_time_seconds", "gauge"},
                                   {"process_open_fds", "gauge"},
                                   {"process_max_fds", "gauge"}}) {
    SCOPED_TRACE(name);
    EXPECT_NE(text.find(std::string("# TYPE ") + name + " " + type + "\n"), std::string::npos)
        << text;
    EXPECT_TRUE(ValueOf(text, name).has_value()) << text;
  }
  // Resident memory in bytes, not pages: a test program holds more than a mebibyte.
  const double resident = ValueOf(text, "process_resident_memory_bytes").value_or(0);
  EXPECT_GT(resident, 1 << 20);
  EXPECT_LE(resident, ValueOf(text, "process_virtual_memory_bytes").value_or(0));
  EXPECT_GE(ValueOf(text, "process_cpu_seconds_total").value_or(-1), 0);
  // Started in the past, in Unix seconds (not seconds after boot).
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double started = ValueOf(text, "process_start_time_seconds").value_or(0);
  EXPECT_LE(started, now + 1);
  EXPECT_GT(started, 1.5e9);
}

TEST(ProcessFigures, DescriptorsAreCountedAsTheyAreNow) {
  const double before = ValueOf(ProcessExposition(), "process_open_fds").value_or(-1);
  const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  EXPECT_EQ(ValueOf(ProcessExposition(), "process_open_fds"), before + 1);
  ::close(opened);
  EXPECT_EQ(ValueOf(ProcessExposition(), "process_open_fds"), before);

  // The soft limit is the one that refuses the next descriptor.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit lowered{limit.rlim_cur - 1, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_EQ(ValueOf(ProcessExposition(), "process_max_fds"), static_cast<double>(lowered.rlim_cur));
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
