#pragma once

#include <chrono>

#include "metrics/monitor_figures.h"
#include "sampling/sample_sink.h"

namespace metrics {

// The figures as a sink of the poll cycle: they follow its switches, ticks, queries, samples,
// the engine's answers and failures, and an engine that started again.
class FiguresSink final : public sampling::SampleSink {
 public:
  explicit FiguresSink(MonitorFigures& figures) : figures_(figures) {}

  void Switched(bool running) override { figures_.SetMonitoring(running); }
  void TickRan() override { figures_.CountTick(); }
  void QueryEnded(std::chrono::steady_clock::duration took) override {
    figures_.ObserveQuery(took);
  }
  void EngineAnswered() override { figures_.EngineAnswered(); }
  void EngineFailed(int number) override { figures_.EngineFailed(number); }
  void Restarted() override { figures_.EngineRestarted(); }
  void TakeSample(const sampling::Sample& sample) override {
    figures_.TakeSample(sample.worldTime, sample.readings, sample.totals, sample.wall);
  }

 private:
  MonitorFigures& figures_;
};

}  // namespace metrics
