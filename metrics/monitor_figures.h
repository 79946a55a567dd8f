#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sampling/population_table.h"

namespace prometheus {
class Counter;
class Gauge;
class Histogram;
class Registry;
template <typename T>
class Family;
}  // namespace prometheus

namespace metrics {

// Where the monitor reaches its engine: the bus given with --bus (empty: the session bus), or
// the machine given with --host.
struct EngineLocation {
  std::string bus;
  std::string host;
};

// What the monitor has read and how its engine answers, as Prometheus figures:
//
//   tavrel_build_info{version=...}            gauge, always 1
//   tavrel_monitoring_running                 gauge, 1 while monitoring is on, else 0
//   tavrel_ticks_total                        counter, Timer1 ticks run while monitoring
//   tavrel_samples_total                      counter, samples taken
//   tavrel_engine_query_duration_seconds      histogram of whole engine queries
//   tavrel_engine_up                          gauge, 1 while the last engine query succeeded
//   tavrel_engine_errors_total{error=...}     counter per error number of failed queries
//   tavrel_engine_restarts_total              counter, engines seen starting again
//   tavrel_engine_info{bus=...|host=...}      gauge, always 1: where the engine is reached
//   tavrel_sample_world_time_seconds          gauge, the latest sample's world time
//   tavrel_sample_age, _energy, _speed        gauges, its column totals, one family each
//   tavrel_sample_individuals                 gauge, the individuals in it (at most ten)
//   tavrel_last_sample_timestamp_seconds      gauge, its wall time as Unix seconds
//
// The sample gauges exist only once a sample has been taken, and the totals only while the
// latest sample had individuals (as the grid shows no totals then); tavrel_engine_up exists
// once a query has ended, an error's counter once that error has happened, the info once the
// location is set: a figure the monitor has not read is absent, never 0.
//
// Changed from one thread (the window's). Exposition() may be called from any other at any
// time: it gives the text of one consistent state (never half a sample), serialized at most
// once per change and kept until the next, so that scrapes between two changes cost a copy.
class MonitorFigures {
 public:
  // Bucket bounds of the query histogram, in seconds: 0.5 ms to 5 s.
  static constexpr double kQueryBuckets[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                             0.1,    0.25,  0.5,    1,     2.5,  5};

  MonitorFigures();
  ~MonitorFigures();
  MonitorFigures(const MonitorFigures&) = delete;
  MonitorFigures& operator=(const MonitorFigures&) = delete;

  void SetMonitoring(bool running);
  void CountTick();
  void ObserveQuery(std::chrono::duration<double> took);
  // One sample, as the grid shows it: its world time, readings and totals, and its wall time.
  void TakeSample(std::int32_t worldTime, const sampling::ReadingsTable& readings,
                  const sampling::TotalsRow& totals, std::chrono::system_clock::time_point wall);
  // An engine query succeeded, or failed with the error of `number` (core::Error's).
  void EngineAnswered();
  void EngineFailed(std::int32_t number);
  // The engine started again: a world that stepped back, or a new owner of its name.
  void EngineRestarted();
  void SetEngineLocation(const EngineLocation& location);

  // The figures in Prometheus's text format (version 0.0.4).
  std::string Exposition() const;

 private:
  // Every change holds `lock_` and marks the text stale.
  std::unique_lock<std::mutex> Change();

  mutable std::mutex lock_;
  mutable bool stale_ = true;
  mutable std::string text_;

  std::shared_ptr<prometheus::Registry> registry_;
  prometheus::Gauge& running_;
  prometheus::Counter& ticks_;
  prometheus::Counter& samples_;
  prometheus::Histogram& queries_;
  prometheus::Counter& restarts_;
  prometheus::Family<prometheus::Gauge>& engineUp_;
  prometheus::Family<prometheus::Counter>& errors_;
  prometheus::Family<prometheus::Gauge>& engineInfo_;
  prometheus::Family<prometheus::Gauge>& worldTime_;
  prometheus::Family<prometheus::Gauge>* totals_[sampling::kReadingColumns];
  prometheus::Family<prometheus::Gauge>& individuals_;
  prometheus::Family<prometheus::Gauge>& sampledAt_;
  // The gauges and counters that come and go; null (or missing) while absent.
  prometheus::Gauge* engineUpGauge_ = nullptr;
  std::map<std::int32_t, prometheus::Counter*> errorCounters_;
  prometheus::Gauge* engineInfoGauge_ = nullptr;
  prometheus::Gauge* worldTimeGauge_ = nullptr;
  prometheus::Gauge* totalGauges_[sampling::kReadingColumns] = {};
  prometheus::Gauge* individualsGauge_ = nullptr;
  prometheus::Gauge* sampledAtGauge_ = nullptr;
};

// The individuals in a table of readings: its rows that hold any field.
int Individuals(const sampling::ReadingsTable& readings);

}  // namespace metrics
