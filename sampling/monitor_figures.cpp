#include "sampling/monitor_figures.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace sampling {
namespace {

prometheus::Family<prometheus::Gauge>& GaugeFamily(prometheus::Registry& registry,
                                                   const std::string& name,
                                                   const std::string& help) {
  return prometheus::BuildGauge().Name(name).Help(help).Register(registry);
}

prometheus::Gauge& GaugeOnce(prometheus::Family<prometheus::Gauge>& family,
                             prometheus::Gauge*& gauge) {
  if (gauge == nullptr)
    gauge = &family.Add({});
  return *gauge;
}

}  // namespace

int Individuals(const ReadingsTable& readings) {
  return static_cast<int>(std::count_if(readings.begin(), readings.end(), [](const auto& row) {
    return std::any_of(row.begin(), row.end(),
                       [](const CellValue& cell) { return !cell.IsBlank(); });
  }));
}

MonitorFigures::MonitorFigures()
    : registry_(std::make_shared<prometheus::Registry>()),
      running_(GaugeFamily(*registry_, "tavrel_monitoring_running",
                           "Whether monitoring is on (1) or stopped (0).")
                   .Add({})),
      ticks_(prometheus::BuildCounter()
                 .Name("tavrel_ticks_total")
                 .Help("Timer ticks run while monitoring, each a world time read.")
                 .Register(*registry_)
                 .Add({})),
      samples_(prometheus::BuildCounter()
                   .Name("tavrel_samples_total")
                   .Help("Samples taken: population reads after the world time moved on.")
                   .Register(*registry_)
                   .Add({})),
      queries_(prometheus::BuildHistogram()
                   .Name("tavrel_engine_query_duration_seconds")
                   .Help("Duration of whole engine queries, from connecting to the engine's "
                         "server to releasing it.")
                   .Register(*registry_)
                   .Add({}, prometheus::Histogram::BucketBoundaries(std::begin(kQueryBuckets),
                                                                    std::end(kQueryBuckets)))),
      worldTime_(GaugeFamily(*registry_, "tavrel_sample_world_time_seconds",
                             "World time of the latest sample.")),
      totals_(GaugeFamily(*registry_, "tavrel_sample_totals",
                          "Column totals of the latest sample, by series: age (world seconds), "
                          "energy and speed. Absent while the population is empty.")),
      individuals_(GaugeFamily(*registry_, "tavrel_sample_individuals",
                               "Individuals in the latest sample (at most 10).")),
      sampledAt_(GaugeFamily(*registry_, "tavrel_last_sample_timestamp_seconds",
                             "Wall time of the latest sample, in seconds since the Unix epoch.")) {}

MonitorFigures::~MonitorFigures() = default;

void MonitorFigures::SetRunning(bool running) {
  running_.Set(running ? 1 : 0);
}

void MonitorFigures::CountTick() {
  ticks_.Increment();
}

void MonitorFigures::ObserveQuery(std::chrono::steady_clock::duration took) {
  queries_.Observe(std::chrono::duration<double>(took).count());
}

void MonitorFigures::TakeSample(std::int32_t worldTime, const ReadingsTable& readings,
                                const TotalsRow& totals,
                                std::chrono::system_clock::time_point wall) {
  GaugeOnce(worldTime_, worldTimeGauge_).Set(worldTime);
  for (int column = 0; column < kReadingColumns; ++column) {
    prometheus::Gauge*& gauge = totalGauges_[column];
    if (totals[column].IsNumber()) {
      if (gauge == nullptr)
        gauge = &totals_.Add({{"series", std::string(kSeries[column].name)}});
      gauge->Set(totals[column].ArithmeticValue());
    } else if (gauge != nullptr) {
      totals_.Remove(gauge);
      gauge = nullptr;
    }
  }
  GaugeOnce(individuals_, individualsGauge_).Set(Individuals(readings));
  GaugeOnce(sampledAt_, sampledAtGauge_)
      .Set(std::chrono::duration<double>(wall.time_since_epoch()).count());
  samples_.Increment();
}

}  // namespace sampling
