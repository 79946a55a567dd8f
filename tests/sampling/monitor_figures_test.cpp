// The figures the exporter serves, as a scrape would read them in Prometheus's text format.
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sampling/monitor_figures.h"

namespace {

using sampling::CellValue;
using sampling::MonitorFigures;

// Collects at the time of the call, so the text is a snapshot and later events need another call.
std::string Exposition(const MonitorFigures& figures) {
  return prometheus::TextSerializer().Serialize(figures.Registry()->Collect());
}

// The value of the series `name` (with its labels, as written), or none when it is absent.
std::optional<double> ValueOf(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The match must start at column 0 and end with the blank before the value. This skips the #
    // HELP and # TYPE lines, and tavrel_sample_totals without its labels finds nothing.
    if (line.rfind(name + " ", 0) == 0)
      return std::stod(line.substr(name.size() + 1));
  }
  return std::nullopt;
}

// A sample of two individuals at world time 50, taken at Unix time 1714555800.25.
void TakeTwo(MonitorFigures& figures) {
  // The age column holds numbers and the other two hold text. The totals are handed over beside
  // the readings and agree with them: 12 + 3 = 15, 500 + 250 = 750 and 2 + 0.5 = 2.5.
  sampling::ReadingsTable readings;
  readings[0] = {CellValue::Number(12), CellValue::Text("500"), CellValue::Text("2")};
  readings[1] = {CellValue::Number(3), CellValue::Text("250"), CellValue::Text("0.5")};
  const sampling::TotalsRow totals = {CellValue::Number(15), CellValue::Number(750),
                                      CellValue::Number(2.5)};
  // A quarter of a second has an exact binary form, so the exposed timestamp can be compared for
  // equality.
  figures.TakeSample(
      50, readings, totals,
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1714555800250)));
}

// An empty population's sample at world time 51: blank readings, blank totals.
void TakeNone(MonitorFigures& figures) {
  // Nine seconds is far from the time TakeTwo uses, so a timestamp left over from that sample
  // would show.
  figures.TakeSample(51, {}, {}, std::chrono::system_clock::time_point(std::chrono::seconds(9)));
}

// Each name is the whole text before the value, labels and quotes included, because ValueOf
// compares it character for character.
constexpr char kWorldTime[] = "tavrel_sample_world_time_seconds";
constexpr char kAge[] = "tavrel_sample_totals{series=\"age\"}";
constexpr char kEnergy[] = "tavrel_sample_totals{series=\"energy\"}";
constexpr char kSpeed[] = "tavrel_sample_totals{series=\"speed\"}";
constexpr char kIndividuals[] = "tavrel_sample_individuals";
constexpr char kSampledAt[] = "tavrel_last_sample_timestamp_seconds";
constexpr char kSamples[] = "tavrel_samples_total";
constexpr char kTicks[] = "tavrel_ticks_total";
constexpr char kRunning[] = "tavrel_monitoring_running";

struct FiguresCase {
  const char* what;
  std::function<void(MonitorFigures&)> events;
  std::map<std::string, double> values;  // series that must be there, with their values
  std::vector<std::string> absent;       // series that must not be there
};

// A sample gauge is absent until there is something to show, since a 0 would look like a real
// reading. The running gauge and the two counters are there from the start.
TEST(MonitorFigures, OnlyWhatTheMonitorHasReadIsExposed) {
  const FiguresCase rows[] = {
      {"before the first sample",
       [](MonitorFigures&) {},
       {{kRunning, 0}, {kTicks, 0}, {kSamples, 0}},
       {kWorldTime, kAge, kEnergy, kSpeed, kIndividuals, kSampledAt}},
      {"running, ticks without a sample",
       [](MonitorFigures& f) {
         // Ticks count on their own: two of them without a sample leave the sample counter at 0.
         f.SetRunning(true);
         f.CountTick();
         f.CountTick();
       },
       {{kRunning, 1}, {kTicks, 2}, {kSamples, 0}},
       {kWorldTime, kAge, kIndividuals, kSampledAt}},
      {"a sample",
       TakeTwo,
       {{kWorldTime, 50},
        {kAge, 15},
        {kEnergy, 750},
        {kSpeed, 2.5},
        {kIndividuals, 2},
        {kSampledAt, 1714555800.25},
        {kSamples, 1}},
       {}},
      {"an empty population after a sample: no totals, as in the grid",
       [](MonitorFigures& f) {
         // The second sample must take the totals' series away, not leave 15, 750 and 2.5 behind
         // or turn them into 0. The number of individuals is a true 0 and stays exposed.
         TakeTwo(f);
         TakeNone(f);
       },
       {{kWorldTime, 51}, {kIndividuals, 0}, {kSampledAt, 9}, {kSamples, 2}},
       {kAge, kEnergy, kSpeed}},
      {"totals again once there are individuals",
       [](MonitorFigures& f) {
         // The first sample brings no totals, and the second must still add them. World time
         // follows the latest sample, so it goes down from 51 to 50.
         TakeNone(f);
         TakeTwo(f);
       },
       {{kWorldTime, 50}, {kAge, 15}, {kIndividuals, 2}, {kSamples, 2}},
       {}},
      {"stopped again",
       [](MonitorFigures& f) {
         f.SetRunning(true);
         f.SetRunning(false);
       },
       {{kRunning, 0}},
       {}},
  };
  for (const FiguresCase& row : rows) {
    SCOPED_TRACE(row.what);
    // New figures for each row, so the counters start at 0.
    MonitorFigures figures;
    row.events(figures);
    const std::string text = Exposition(figures);
    // A missing series gives an empty optional, which equals no number, so it fails here as a
    // wrong value does.
    for (const auto& [name, value] : row.values)
      EXPECT_EQ(ValueOf(text, name), value) << name << "\n" << text;
    for (const std::string& name : row.absent)
      EXPECT_EQ(ValueOf(text, name), std::nullopt) << name << "\n" << text;
  }
}

TEST(MonitorFigures, EveryFamilyHasItsHelpAndType) {
  MonitorFigures figures;
  TakeTwo(figures);  // the sample families appear with the first sample
  const std::string text = Exposition(figures);
  const std::pair<const char*, const char*> families[] = {
      {"tavrel_monitoring_running", "gauge"},
      {"tavrel_ticks_total", "counter"},
      {"tavrel_samples_total", "counter"},
      {"tavrel_engine_query_duration_seconds", "histogram"},
      {"tavrel_sample_world_time_seconds", "gauge"},
      {"tavrel_sample_totals", "gauge"},
      {"tavrel_sample_individuals", "gauge"},
      {"tavrel_last_sample_timestamp_seconds", "gauge"},
  };
  for (const auto& [name, type] : families) {
    SCOPED_TRACE(name);
    // The blank after the name keeps a longer name with the same beginning from matching. In the
    // TYPE check the newline makes sure nothing follows the type.
    EXPECT_NE(text.find(std::string("# HELP ") + name + " "), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("# TYPE ") + name + " " + type + "\n"), std::string::npos);
  }
}

// Each bucket also counts all the shorter queries, so the counts never fall from row to row. The 4
// ms query first shows at 0.005, the 4.9 s one at 5, and the 7 s one only in +Inf.
TEST(MonitorFigures, QueriesFallIntoBucketsFromHalfAMillisecondToFiveSeconds) {
  using std::chrono::microseconds;
  MonitorFigures figures;
  for (const microseconds took : {microseconds(300), microseconds(500), microseconds(4'000),
                                  microseconds(4'900'000), microseconds(7'000'000)})
    figures.ObserveQuery(took);
  const std::string text = Exposition(figures);
  // Left open after the equals sign: each row supplies the quoted bound and the closing brace.
  const std::string bucket = "tavrel_engine_query_duration_seconds_bucket{le=";
  const std::pair<const char*, double> rows[] = {
      {"\"0.0005\"}", 2},  // 0.3 ms and exactly 0.5 ms: a bound belongs to its bucket
      {"\"0.001\"}", 2},  {"\"0.005\"}", 3}, {"\"2.5\"}", 3}, {"\"5\"}", 4}, {"\"+Inf\"}", 5},
  };
  for (const auto& [le, count] : rows)
    EXPECT_EQ(ValueOf(text, bucket + le), count) << le << "\n" << text;
  EXPECT_EQ(ValueOf(text, "tavrel_engine_query_duration_seconds_count"), 5);
  // 0.0003 + 0.0005 + 0.004 + 4.9 + 7 = 11.9048 seconds. The tolerance allows for rounding when
  // binary fractions are added.
  EXPECT_NEAR(*ValueOf(text, "tavrel_engine_query_duration_seconds_sum"), 11.9048, 1e-9);
}

}  // namespace
