#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "sampling/population_table.h"
#include "sampling/sample_sink.h"

namespace prometheus {
class Counter;
class Gauge;
class Histogram;
class Registry;
template <typename T>
class Family;
}  // namespace prometheus

namespace sampling {

// What the monitor has read, as Prometheus figures in a registry that an exporter serves:
//
//   tavrel_monitoring_running                 gauge, 1 while monitoring is on, else 0
//   tavrel_ticks_total                        counter, Timer1 ticks run while monitoring
//   tavrel_samples_total                      counter, samples taken
//   tavrel_engine_query_duration_seconds      histogram of whole engine queries
//   tavrel_sample_world_time_seconds          gauge, the latest sample's world time
//   tavrel_sample_totals{series=...}          gauge, its totals of age, energy and speed
//   tavrel_sample_individuals                 gauge, the individuals in it (at most ten)
//   tavrel_last_sample_timestamp_seconds      gauge, its wall time as Unix seconds
//
// The sample gauges exist only once a sample has been taken, and the totals only while the
// latest sample had individuals (as the grid shows no totals then): a figure the monitor has
// not read is absent, never 0. Written from one thread (the window's); a scrape collects the
// registry from any other at any time, through the client library's own atomics and locks,
// none of them held across an engine query.
// As a sink it follows the poll cycle: its switches, its ticks, its queries and its samples.
class MonitorFigures final : public SampleSink {
 public:
  // Bucket bounds of the query histogram, in seconds: 0.5 ms to 5 s.
  static constexpr double kQueryBuckets[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                             0.1,    0.25,  0.5,    1,     2.5,  5};

  MonitorFigures();
  ~MonitorFigures() override;
  MonitorFigures(const MonitorFigures&) = delete;
  MonitorFigures& operator=(const MonitorFigures&) = delete;

  // The registry to serve; it lives as long as the longest holder.
  std::shared_ptr<prometheus::Registry> Registry() const { return registry_; }

  void SetRunning(bool running);
  void CountTick();
  void ObserveQuery(std::chrono::steady_clock::duration took);
  // One sample, as the grid shows it: its world time, readings and totals, and its wall time.
  void TakeSample(std::int32_t worldTime, const ReadingsTable& readings, const TotalsRow& totals,
                  std::chrono::system_clock::time_point wall);

  // SampleSink
  void Switched(bool running) override { SetRunning(running); }
  void TickRan() override { CountTick(); }
  void QueryEnded(std::chrono::steady_clock::duration took) override { ObserveQuery(took); }
  void TakeSample(const Sample& sample) override {
    TakeSample(sample.worldTime, sample.readings, sample.totals, sample.wall);
  }

 private:
  std::shared_ptr<prometheus::Registry> registry_;
  prometheus::Gauge& running_;
  prometheus::Counter& ticks_;
  prometheus::Counter& samples_;
  prometheus::Histogram& queries_;
  prometheus::Family<prometheus::Gauge>& worldTime_;
  prometheus::Family<prometheus::Gauge>& totals_;
  prometheus::Family<prometheus::Gauge>& individuals_;
  prometheus::Family<prometheus::Gauge>& sampledAt_;
  // The sample gauges once added; null while absent.
  prometheus::Gauge* worldTimeGauge_ = nullptr;
  prometheus::Gauge* totalGauges_[kReadingColumns] = {};
  prometheus::Gauge* individualsGauge_ = nullptr;
  prometheus::Gauge* sampledAtGauge_ = nullptr;
};

// The individuals in a table of readings: its rows that hold any field.
int Individuals(const ReadingsTable& readings);

}  // namespace sampling
