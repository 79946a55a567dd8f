// This process's figures: /proc's lines read right, whatever the command's name holds, and
// the live figures in the units Prometheus's conventions give them.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "metrics/process_figures.h"
#include "tests/metrics/exposition.h"

namespace {

using metrics::ParseBootTime;
using metrics::ParseStartTicks;
using metrics::ParseStatm;
using metrics::ProcessFigures;
using metricstest::ValueOf;

// Fields 3 to 24 of a stat line after its command name, with starttime (22) 4200.
constexpr char kFields[] = " S 1 2 3 4 5 6 7 8 9 10 150 50 0 0 20 0 1 0 4200 123456789 2048 x y";

// Counting starts after the last ")", where the state is field 3, so starttime, field 22, is the
// twentieth value from there. In the second row the name is "a b) (c) 7 8"; cutting at the first
// ")" would shift the count and read another field.
TEST(ProcessFigures, TheStartTimeIsReadAfterTheCommandsLastParenthesis) {
  // A line that stops at field 21, a starttime with a letter or a minus sign in it, a line without
  // parentheses and an empty one all give no value, rather than 0 or a part such as 42.
  const struct {
    std::string line;
    std::optional<std::uint64_t> ticks;
  } rows[] = {
      {std::string("1234 (tavrel-monitor)") + kFields, 4200},
      {std::string("1234 (a b) (c) 7 8)") + kFields, 4200},  // a name may hold ") " itself
      {std::string("1234 ()") + kFields, 4200},
      {"1234 (tavrel-monitor) S 1 2 3 4 5 6 7 8 9 10 150 50 0 0 20 0 1 0", std::nullopt},
      {"1234 (tavrel-monitor) S 1 2 3 4 5 6 7 8 9 10 150 50 0 0 20 0 1 0 42x0 1 2", std::nullopt},
      {"1234 (tavrel-monitor) S 1 2 3 4 5 6 7 8 9 10 150 50 0 0 20 0 1 0 -1 1 2", std::nullopt},
      {std::string("1234 tavrel-monitor") + kFields, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(ParseStartTicks(row.line), row.ticks);
  }
}

// The first number is the virtual size and the second the resident one, both in pages. Later
// fields are not needed, but both of these must be there and be digits throughout: "76x4" gives
// nothing, not 76.
TEST(ProcessFigures, StatmGivesTheVirtualAndResidentPages) {
  const struct {
    const char* text;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> pages;
  } rows[] = {
      {"41296 7654 3210 1 0 20000 0\n", std::pair{41296u, 7654u}},
      {"41296 7654", std::pair{41296u, 7654u}},
      {"41296\n", std::nullopt},
      {"41296 76x4 3210\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto pages = ParseStatm(row.text);
    // This has to be an ASSERT: the branch below reads both optionals after testing only one of
    // them.
    ASSERT_EQ(pages.has_value(), row.pages.has_value());
    if (pages) {
      EXPECT_EQ(pages->size, row.pages->first);
      EXPECT_EQ(pages->resident, row.pages->second);
    }
  }
}

// The key must start a line and be followed by a number alone, so "xbtime 17" and "17x" give
// nothing. The line may come first, in the middle or last, with or without a line end.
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
  const std::string text = ProcessFigures().Exposition();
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
  // 1 << 20 is 1048576. With pages of 4 KiB, a mebibyte counted in pages would be a mere 256.
  EXPECT_GT(resident, 1 << 20);
  // The fallback of 0 makes a missing virtual size fail here, as -1 does for the processor time
  // below.
  EXPECT_LE(resident, ValueOf(text, "process_virtual_memory_bytes").value_or(0));
  EXPECT_GE(ValueOf(text, "process_cpu_seconds_total").value_or(-1), 0);
  // Started in the past, in Unix seconds (not seconds after boot).
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double started = ValueOf(text, "process_start_time_seconds").value_or(0);
  // The second of slack allows for rounding, as /proc gives the boot time in whole seconds.
  EXPECT_LE(started, now + 1);
  // 1.5e9 falls in 2017. Seconds since boot would reach it only after some 47 years of uptime.
  EXPECT_GT(started, 1.5e9);
}

// Read again for every exposition: what changes shows in the next one.
TEST(ProcessFigures, DescriptorsAreCountedAsTheyAreNow) {
  ProcessFigures process;
  const double before = ValueOf(process.Exposition(), "process_open_fds").value_or(-1);
  // The iterator holds a descriptor on the directory while it lists it, and that one is listed as
  // well. With three others open the listing gives 4, and the figure must be 3.
  const auto listed = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                    std::filesystem::directory_iterator());
  EXPECT_EQ(before, static_cast<double>(listed - 1)) << "less the second listing's own";
  const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Without this descriptor the count below could not rise by one.
  ASSERT_GE(opened, 0);
  EXPECT_EQ(ValueOf(process.Exposition(), "process_open_fds"), before + 1);
  ::close(opened);
  EXPECT_EQ(ValueOf(process.Exposition(), "process_open_fds"), before);

  // The soft limit is the one that refuses the next descriptor.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Only the soft limit goes down. The hard limit stays, since an unprivileged process may raise
  // the soft one again only as far as that.
  const rlimit lowered{limit.rlim_cur - 1, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  // An EXPECT, so that the test goes on after a mismatch and the next line puts the old limit back
  // for the tests that follow.
  EXPECT_EQ(ValueOf(process.Exposition(), "process_max_fds"),
            static_cast<double>(lowered.rlim_cur));
  ::setrlimit(RLIMIT_NOFILE, &limit);

  // Memory touched now is resident in the next exposition.
  const double resident =
      ValueOf(process.Exposition(), "process_resident_memory_bytes").value_or(0);
  // 64 << 20 is 64 MiB, large enough to stand out from the test's other memory use.
  constexpr std::size_t kTouched = 64 << 20;
  const auto block = std::make_unique<char[]>(kTouched);
  // Linux gives a page real memory when it is first written, so every page has to be touched to
  // count as resident.
  std::memset(block.get(), 1, kTouched);
  // A tenth is left as slack, since other pages may be given back meanwhile: at least 57.6 MiB
  // must be added.
  EXPECT_GE(ValueOf(process.Exposition(), "process_resident_memory_bytes").value_or(0),
            resident + 0.9 * kTouched);
  // Reading the block after the measurement keeps the writes above from being optimised away as
  // unused.
  EXPECT_EQ(block[kTouched - 1], 1);
}

}  // namespace
