// The figures the exporter serves, as a scrape reads them in Prometheus's text format.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metrics/monitor_figures.h"
#include "tests/metrics/exposition.h"

namespace {

using metrics::MonitorFigures;
using metricstest::ValueOf;
using sampling::CellValue;

// A sample of two individuals at world time 50, taken at Unix time 1714555800.25.
void TakeTwo(MonitorFigures& figures) {
  // Cells stand in the order age, energy, speed. Energy and speed are text here while age is a
  // number, so a row may mix the two kinds of cell.
  sampling::ReadingsTable readings;
  readings[0] = {CellValue::Number(12), CellValue::Text("500"), CellValue::Text("2")};
  readings[1] = {CellValue::Number(3), CellValue::Text("250"), CellValue::Text("0.5")};
  // The totals are handed over ready-made and must agree with the rows by hand: 12 + 3 = 15, 500 +
  // 250 = 750 and 2 + 0.5 = 2.5. Change a reading above and these need changing too.
  const sampling::TotalsRow totals = {CellValue::Number(15), CellValue::Number(750),
                                      CellValue::Number(2.5)};
  // The quarter second shows that the fraction survives the conversion to seconds. 0.25 is exact
  // in binary, so the table below can compare 1714555800.25 for equality.
  figures.TakeSample(
      50, readings, totals,
      std::chrono::system_clock::time_point(std::chrono::milliseconds(1714555800250)));
}

// An empty population's sample at world time 51: blank readings, blank totals.
void TakeNone(MonitorFigures& figures) {
  // World time 51 and Unix time 9 both differ from the other helper's values, so a case that takes
  // both samples can tell which one was kept.
  figures.TakeSample(51, {}, {}, std::chrono::system_clock::time_point(std::chrono::seconds(9)));
}

// Series are looked up by the name as the exposition writes it, labels included, so a changed
// label makes a different series and not a different value.
constexpr char kWorldTime[] = "tavrel_sample_world_time_seconds";
constexpr char kAge[] = "tavrel_sample_age";
constexpr char kEnergy[] = "tavrel_sample_energy";
constexpr char kSpeed[] = "tavrel_sample_speed";
constexpr char kIndividuals[] = "tavrel_sample_individuals";
constexpr char kSampledAt[] = "tavrel_last_sample_timestamp_seconds";
constexpr char kSamples[] = "tavrel_samples_total";
constexpr char kTicks[] = "tavrel_ticks_total";
constexpr char kRunning[] = "tavrel_monitoring_running";
// TAVREL_VERSION has to be a string literal: it is joined to its neighbours at compile time.
constexpr char kBuild[] = "tavrel_build_info{version=\"" TAVREL_VERSION "\"}";
constexpr char kUp[] = "tavrel_engine_up";
constexpr char kRestarts[] = "tavrel_engine_restarts_total";
constexpr char kErrors440[] = "tavrel_engine_errors_total{error=\"440\"}";
constexpr char kErrors429[] = "tavrel_engine_errors_total{error=\"429\"}";
constexpr char kSessionBus[] = "tavrel_engine_info{bus=\"session\"}";
constexpr char kOwnBus[] = "tavrel_engine_info{bus=\"unix:path=/tmp/engine.sock\"}";
constexpr char kHost[] = "tavrel_engine_info{host=\"user@engine-host\"}";

// One scenario: the events run on fresh figures, then the exposition is checked for what it must
// and must not hold. A series in neither list is not checked, so a row names just what its events
// bear on.
struct FiguresCase {
  const char* what;
  // std::function lets a row give either a lambda or one of the sample helpers by name.
  std::function<void(MonitorFigures&)> events;
  std::map<std::string, double> values;  // series that must be there, with their values
  std::vector<std::string> absent;       // series that must not be there
};

// Counters without labels, the running flag and the build info are there from the start, at 0 or
// 1. Sample values, the up flag, error counts and the engine's location are absent until something
// sets them, so a scrape can tell "not known yet" from zero.
TEST(MonitorFigures, OnlyWhatTheMonitorHasReadIsExposed) {
  const FiguresCase rows[] = {
      {"before the first sample",
       [](MonitorFigures&) {},
       {{kRunning, 0}, {kTicks, 0}, {kSamples, 0}, {kBuild, 1}, {kRestarts, 0}},
       {kWorldTime, kAge, kEnergy, kSpeed, kIndividuals, kSampledAt, kUp, kErrors440, kSessionBus}},
      {"running, ticks without a sample",
       [](MonitorFigures& f) {
         // Ticks and samples are counted apart: two ticks give 2 and 0, and no sample series
         // appears.
         f.SetMonitoring(true);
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
         // The second sample must take the first one's totals away, or a scrape would still read
         // age 15 for a population of none. The number of individuals stays, as 0, because it is
         // known.
         TakeTwo(f);
         TakeNone(f);
       },
       {{kWorldTime, 51}, {kIndividuals, 0}, {kSampledAt, 9}, {kSamples, 2}},
       {kAge, kEnergy, kSpeed}},
      {"totals again once there are individuals",
       [](MonitorFigures& f) {
         // World time goes from 51 back to 50 here: the gauge follows the latest sample, not the
         // highest time seen.
         TakeNone(f);
         TakeTwo(f);
       },
       {{kWorldTime, 50}, {kAge, 15}, {kIndividuals, 2}, {kSamples, 2}},
       {}},
      {"stopped again",
       [](MonitorFigures& f) {
         // The running flag goes back to 0 and stays in the exposition instead of disappearing.
         f.SetMonitoring(true);
         f.SetMonitoring(false);
       },
       {{kRunning, 0}},
       {}},
      {"the engine answered",
       [](MonitorFigures& f) { f.EngineAnswered(); },
       {{kUp, 1}},
       {kErrors440}},
      {"failures count by error number; the last query decides up",
       [](MonitorFigures& f) {
         // Error 440 comes twice and 429 once, giving 2 and 1 in separate series. Up ends at 0
         // because the last event is a failure, although the engine answered before.
         f.EngineAnswered();
         f.EngineFailed(440);
         f.EngineFailed(429);
         f.EngineFailed(440);
       },
       {{kUp, 0}, {kErrors440, 2}, {kErrors429, 1}},
       {}},
      {"answering again after failures keeps their count",
       [](MonitorFigures& f) {
         // An answer sets up to 1 but leaves the counter at 1, since a Prometheus counter must not
         // fall while the process lives. Error 429 did not occur, so it has no series, not even a
         // zero.
         f.EngineFailed(440);
         f.EngineAnswered();
       },
       {{kUp, 1}, {kErrors440, 1}},
       {kErrors429}},
      {"restarts",
       [](MonitorFigures& f) {
         f.EngineRestarted();
         f.EngineRestarted();
       },
       {{kRestarts, 2}},
       {}},
      {"the session bus",
       [](MonitorFigures& f) { f.SetEngineLocation({}); },
       {{kSessionBus, 1}},
       {kHost}},
      {"a bus of its own",
       [](MonitorFigures& f) {
         // The first member is the bus address and the second the host. An empty one gives no
         // label of that name, and with both empty the label reads bus="session".
         f.SetEngineLocation({"unix:path=/tmp/engine.sock", ""});
       },
       {{kOwnBus, 1}},
       {kSessionBus, kHost}},
      {"another machine; a second location replaces the first",
       [](MonitorFigures& f) {
         // The location is a label, so a new one makes a new series. The old series has to go, or
         // both would be served with the value 1.
         f.SetEngineLocation({});
         f.SetEngineLocation({"", "user@engine-host"});
       },
       {{kHost, 1}},
       {kSessionBus}},
  };
  for (const FiguresCase& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row needs its own object: counts carried over from an earlier row would spoil the exact
    // values.
    MonitorFigures figures;
    row.events(figures);
    const std::string text = figures.Exposition();
    // The lookup gives an optional. A missing series therefore compares unequal to the expected
    // number and fails the check with the whole text printed, without an exception.
    for (const auto& [name, value] : row.values)
      EXPECT_EQ(ValueOf(text, name), value) << name << "\n" << text;
    for (const std::string& name : row.absent)
      EXPECT_EQ(ValueOf(text, name), std::nullopt) << name << "\n" << text;
  }
}

// Text from outside (a bus address or host as the user gave it) is a label value: escaped so
// that it cannot end the label or the line.
TEST(MonitorFigures, TheEngineLocationIsEscaped) {
  MonitorFigures figures;
  // The address holds the three characters the text format escapes in a label value: a double
  // quote, a backslash and a line feed.
  figures.SetEngineLocation({"unix:path=/tmp/a\"b\\c\nd", ""});
  const std::string text = figures.Exposition();
  // Read past the C++ escapes, the label is a\"b\\c\nd: each special character becomes a backslash
  // and one more character, and the series stays on one line.
  EXPECT_EQ(ValueOf(text, "tavrel_engine_info{bus=\"unix:path=/tmp/a\\\"b\\\\c\\nd\"}"), 1) << text;
}

TEST(MonitorFigures, EveryFamilyHasItsHelpAndType) {
  MonitorFigures figures;
  TakeTwo(figures);  // the sample families appear with the first sample
  // Error counts and the location have no series until they are set, so both are set here to bring
  // their families into the text.
  figures.EngineFailed(440);
  figures.SetEngineLocation({});
  const std::string text = figures.Exposition();
  const std::pair<const char*, const char*> families[] = {
      {"tavrel_build_info", "gauge"},
      {"tavrel_monitoring_running", "gauge"},
      {"tavrel_ticks_total", "counter"},
      {"tavrel_samples_total", "counter"},
      {"tavrel_engine_query_duration_seconds", "histogram"},
      {"tavrel_engine_up", "gauge"},
      {"tavrel_engine_errors_total", "counter"},
      {"tavrel_engine_restarts_total", "counter"},
      {"tavrel_engine_info", "gauge"},
      {"tavrel_sample_world_time_seconds", "gauge"},
      {"tavrel_sample_age", "gauge"},
      {"tavrel_sample_energy", "gauge"},
      {"tavrel_sample_speed", "gauge"},
      {"tavrel_sample_individuals", "gauge"},
      {"tavrel_last_sample_timestamp_seconds", "gauge"},
  };
  for (const auto& [name, type] : families) {
    SCOPED_TRACE(name);
    // The space after the name keeps a longer name with the same beginning from matching. In the
    // next check the line end does the same for the type.
    EXPECT_NE(text.find(std::string("# HELP ") + name + " "), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("# TYPE ") + name + " " + type + "\n"), std::string::npos);
  }
  // The string is searched for in the whole text, so it may not turn up in a help line either.
  EXPECT_EQ(text.find("tavrel_sample_totals"), std::string::npos) << "renamed, one per total";
}

// Query times arrive in seconds, whatever unit they are given in, over the monitor's own
// buckets from half a millisecond to five seconds.
TEST(MonitorFigures, QueryTimesAreSecondsInBucketsFromHalfAMillisecondToFiveSeconds) {
  MonitorFigures figures;
  // 4000 microseconds are 0.004 s. The next call passes 1.5 s in the steady clock's own unit, the
  // type that subtracting two of its time points gives.
  figures.ObserveQuery(std::chrono::microseconds(4'000));
  figures.ObserveQuery(std::chrono::steady_clock::duration(std::chrono::milliseconds(1500)));
  const std::string text = figures.Exposition();
  const std::string bucket = "tavrel_engine_query_duration_seconds_bucket";
  std::vector<std::string> bounds;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 matches only at the start of the line, which leaves out the comment
    // lines. The 5 added to the name's length skips {le=" and the bound runs from there to the
    // next quote.
    if (line.rfind(bucket + "{le=\"", 0) == 0)
      bounds.push_back(
          line.substr(bucket.size() + 5, line.find('"', bucket.size() + 5) - bucket.size() - 5));
  }
  // The order counts too: bounds must rise and end in +Inf.
  EXPECT_EQ(bounds,
            (std::vector<std::string>{"0.0005", "0.001", "0.0025", "0.005", "0.01", "0.025", "0.05",
                                      "0.1", "0.25", "0.5", "1", "2.5", "5", "+Inf"}))
      << text;
  // Buckets are cumulative, each counting the times up to its bound. 0.004 s is above 0.0025 and
  // within 0.005, so the count goes from 0 to 1; 1.5 s is above 1 and within 2.5, so it stays 1
  // and then becomes 2.
  EXPECT_EQ(ValueOf(text, bucket + "{le=\"0.0025\"}"), 0);
  EXPECT_EQ(ValueOf(text, bucket + "{le=\"0.005\"}"), 1);
  EXPECT_EQ(ValueOf(text, bucket + "{le=\"1\"}"), 1);
  EXPECT_EQ(ValueOf(text, bucket + "{le=\"2.5\"}"), 2);
  EXPECT_EQ(ValueOf(text, "tavrel_engine_query_duration_seconds_count"), 2);
  // 0.004 has no exact binary form, so the sum is compared with a tolerance.
  EXPECT_NEAR(ValueOf(text, "tavrel_engine_query_duration_seconds_sum").value_or(0), 1.504, 1e-12);
}

// Between two changes the text is kept; every change shows in the next one.
TEST(MonitorFigures, EveryChangeShowsInTheNextExposition) {
  MonitorFigures figures;
  // The changes run one after another on the same figures, and each must alter the text by itself.
  // Turning monitoring on does so only because it starts off. A new method that changes a figure
  // belongs in this list.
  const std::function<void(MonitorFigures&)> changes[] = {
      [](MonitorFigures& f) { f.SetMonitoring(true); },
      [](MonitorFigures& f) { f.CountTick(); },
      [](MonitorFigures& f) { f.ObserveQuery(std::chrono::milliseconds(1)); },
      TakeTwo,
      [](MonitorFigures& f) { f.EngineAnswered(); },
      [](MonitorFigures& f) { f.EngineFailed(6); },
      [](MonitorFigures& f) { f.EngineRestarted(); },
      [](MonitorFigures& f) { f.SetEngineLocation({}); },
  };
  std::string before = figures.Exposition();
  for (std::size_t n = 0; n < std::size(changes); ++n) {
    SCOPED_TRACE(n);
    // Reading twice without a change must give the same text, so reading has no effect of its own.
    EXPECT_EQ(figures.Exposition(), before) << "nothing changed";
    changes[n](figures);
    const std::string after = figures.Exposition();
    EXPECT_NE(after, before);
    // The next change is measured against this text, not against the first one.
    before = after;
  }
}

}  // namespace
