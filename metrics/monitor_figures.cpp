/*
 * Keeps the monitor's figures in one Prometheus registry and turns them into text on request. Each
 * method that changes a figure first calls Change(), which takes the lock and marks the kept text
 * stale, and holds that lock until it returns. Exposition() takes the same lock and serializes the
 * registry again if anything has changed since the last time. Figures known from the start get
 * their metric in the constructor; the others have just a family and a null pointer until their
 * first value arrives.
 */
#include "metrics/monitor_figures.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <iterator>

namespace metrics {
namespace {

using sampling::CellValue;
using sampling::kReadingColumns;
using sampling::kSeries;

// What each series' total is the sum of, in the order of kSeries.
constexpr const char* kTotalHelp[] = {
    "Sum of the ages of the individuals in the latest sample, in world seconds. "
    "Absent while the population is empty.",
    "Sum of the energies of the individuals in the latest sample (each 0 to 10000). "
    "Absent while the population is empty.",
    "Sum of the speeds of the individuals in the latest sample (each 0 to 10). "
    "Absent while the population is empty.",
};
// The help texts are read by column number, so a missing one would be read past the end. This
// checks their count, not their order.
static_assert(std::size(kTotalHelp) == kSeries.size(), "every series needs the help of its total");

prometheus::Family<prometheus::Gauge>& GaugeFamily(prometheus::Registry& registry,
                                                   const std::string& name,
                                                   const std::string& help) {
  return prometheus::BuildGauge().Name(name).Help(help).Register(registry);
}

prometheus::Family<prometheus::Counter>& CounterFamily(prometheus::Registry& registry,
                                                       const std::string& name,
                                                       const std::string& help) {
  return prometheus::BuildCounter().Name(name).Help(help).Register(registry);
}

// Takes the pointer by reference, so that the gauge made on the first call is kept for the later
// ones.
prometheus::Gauge& GaugeOnce(prometheus::Family<prometheus::Gauge>& family,
                             prometheus::Gauge*& gauge) {
  if (gauge == nullptr)
    gauge = &family.Add({});
  return *gauge;
}

}  // namespace

// A row counts once however many of its cells are filled: one full row, one blank and one with a
// single field give 2.
int Individuals(const sampling::ReadingsTable& readings) {
  return static_cast<int>(std::count_if(readings.begin(), readings.end(), [](const auto& row) {
    return std::any_of(row.begin(), row.end(),
                       [](const CellValue& cell) { return !cell.IsBlank(); });
  }));
}

// Members are initialized in the order of their declaration, so registry_ must stay declared above
// the references taken from it. It owns the families and metrics they refer to. Where Add({}) is
// called here, the figure is exposed from the start, at 0 until it is changed.
MonitorFigures::MonitorFigures()
    : registry_(std::make_shared<prometheus::Registry>()),
      running_(GaugeFamily(*registry_, "tavrel_monitoring_running",
                           "Whether monitoring is on (1) or stopped (0).")
                   .Add({})),
      ticks_(CounterFamily(*registry_, "tavrel_ticks_total",
                           "Timer ticks run while monitoring, each a world time read.")
                 .Add({})),
      samples_(CounterFamily(*registry_, "tavrel_samples_total",
                             "Samples taken: population reads after the world time moved on.")
                   .Add({})),
      queries_(prometheus::BuildHistogram()
                   .Name("tavrel_engine_query_duration_seconds")
                   .Help("Duration of whole engine queries, from connecting to the engine's "
                         "server to releasing it.")
                   .Register(*registry_)
                   .Add({}, prometheus::Histogram::BucketBoundaries(std::begin(kQueryBuckets),
                                                                    std::end(kQueryBuckets)))),
      restarts_(CounterFamily(*registry_, "tavrel_engine_restarts_total",
                              "Times the engine was seen starting again: a world time that "
                              "stepped back, or a new owner of the engine's bus name.")
                    .Add({})),
      engineUp_(GaugeFamily(*registry_, "tavrel_engine_up",
                            "Whether the last engine query succeeded (1) or failed (0).")),
      errors_(CounterFamily(*registry_, "tavrel_engine_errors_total",
                            "Engine queries that failed, by the number of their error.")),
      engineInfo_(GaugeFamily(*registry_, "tavrel_engine_info",
                              "Where the engine is reached: the bus address (\"session\" for the "
                              "session bus), or the host reached through ssh. Always 1.")),
      worldTime_(GaugeFamily(*registry_, "tavrel_sample_world_time_seconds",
                             "World time of the latest sample.")),
      individuals_(GaugeFamily(*registry_, "tavrel_sample_individuals",
                               "Individuals in the latest sample (at most 10).")),
      sampledAt_(GaugeFamily(*registry_, "tavrel_last_sample_timestamp_seconds",
                             "Wall time of the latest sample, in seconds since the Unix epoch.")) {
  GaugeFamily(*registry_, "tavrel_build_info", "The monitor's version. Always 1.")
      .Add({{"version", TAVREL_VERSION}})
      .Set(1);
  // Registers the families alone; TakeSample() adds a total's gauge when that total is a number.
  for (int column = 0; column < kReadingColumns; ++column)
    totals_[column] = &GaugeFamily(*registry_, "tavrel_sample_" + std::string(kSeries[column].name),
                                   kTotalHelp[column]);
}

MonitorFigures::~MonitorFigures() = default;

// The caller must keep the returned lock in a named variable until its change is done; a discarded
// result would unlock at once. Marking the text stale before the change is sound because
// Exposition() cannot look at the flag until the lock is released.
std::unique_lock<std::mutex> MonitorFigures::Change() {
  std::unique_lock<std::mutex> held(lock_);
  stale_ = true;
  return held;
}

void MonitorFigures::SetMonitoring(bool running) {
  const auto held = Change();
  running_.Set(running ? 1 : 0);
}

void MonitorFigures::CountTick() {
  const auto held = Change();
  ticks_.Increment();
}

void MonitorFigures::ObserveQuery(std::chrono::duration<double> took) {
  const auto held = Change();
  queries_.Observe(took.count());
}

void MonitorFigures::TakeSample(std::int32_t worldTime, const sampling::ReadingsTable& readings,
                                const sampling::TotalsRow& totals,
                                std::chrono::system_clock::time_point wall) {
  // Held over the whole sample, so that a scrape sees either all of the previous one or all of
  // this one.
  const auto held = Change();
  GaugeOnce(worldTime_, worldTimeGauge_).Set(worldTime);
  for (int column = 0; column < kReadingColumns; ++column) {
    prometheus::Gauge*& gauge = totalGauges_[column];
    if (totals[column].IsNumber()) {
      GaugeOnce(*totals_[column], gauge).Set(totals[column].ArithmeticValue());
    } else if (gauge != nullptr) {
      // Remove() destroys the gauge, so the pointer must be cleared with it. The next numeric
      // total then makes a new gauge instead of writing to a dead one.
      totals_[column]->Remove(gauge);
      gauge = nullptr;
    }
  }
  GaugeOnce(individuals_, individualsGauge_).Set(Individuals(readings));
  GaugeOnce(sampledAt_, sampledAtGauge_)
      .Set(std::chrono::duration<double>(wall.time_since_epoch()).count());
  samples_.Increment();
}

void MonitorFigures::EngineAnswered() {
  const auto held = Change();
  GaugeOnce(engineUp_, engineUpGauge_).Set(1);
}

void MonitorFigures::EngineFailed(std::int32_t number) {
  const auto held = Change();
  GaugeOnce(engineUp_, engineUpGauge_).Set(0);
  // The first failure with a number inserts a null pointer here, which is then filled. Two
  // failures with 429 leave one counter, labelled error="429", at 2; it stays after the engine
  // answers again.
  prometheus::Counter*& counter = errorCounters_[number];
  if (counter == nullptr)
    counter = &errors_.Add({{"error", std::to_string(number)}});
  counter->Increment();
}

void MonitorFigures::EngineRestarted() {
  const auto held = Change();
  restarts_.Increment();
}

void MonitorFigures::SetEngineLocation(const EngineLocation& location) {
  const auto held = Change();
  // The old gauge goes first, so that one location is exposed at a time. The order matters when
  // the location is unchanged: Add() gives back an existing metric for equal labels, and removing
  // afterwards would destroy the one just set.
  if (engineInfoGauge_ != nullptr)
    engineInfo_.Remove(engineInfoGauge_);
  // The host wins when both are given; with neither, the label is bus="session".
  const prometheus::Labels labels =
      !location.host.empty() ? prometheus::Labels{{"host", location.host}}
      : location.bus.empty() ? prometheus::Labels{{"bus", "session"}}
                             : prometheus::Labels{{"bus", location.bus}};
  engineInfoGauge_ = &engineInfo_.Add(labels);
  engineInfoGauge_->Set(1);
}

std::string MonitorFigures::Exposition() const {
  const std::lock_guard<std::mutex> held(lock_);
  // Serialized under the lock, so changes wait meanwhile. The copy returned is also made before
  // the lock is released.
  if (stale_) {
    text_ = prometheus::TextSerializer().Serialize(registry_->Collect());
    stale_ = false;
  }
  return text_;
}

}  // namespace metrics
