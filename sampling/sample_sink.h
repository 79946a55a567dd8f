#pragma once

#include <chrono>
#include <cstdint>

#include "sampling/population_table.h"

namespace sampling {

// One sample as the poll cycle hands it on: valid for the call it is handed to.
struct Sample {
  std::int32_t worldTime;
  const ReadingsTable& readings;
  const TotalsRow& totals;
  std::chrono::system_clock::time_point wall;  // when it was taken
};

// Whatever follows monitoring: the grid, the graph, the record, the figures. The poll cycle
// tells each sink, in the order they were added, what happened; a sink keeps what it needs.
// A sink may throw core::Error, which ends the tick (or the start) there, as any failure of
// the cycle does.
class SampleSink {
 public:
  virtual ~SampleSink() = default;

  // Monitoring is being switched on (before the first tick; the graph begins afresh) or has
  // been switched off.
  virtual void Switched(bool /*running*/) {}
  // A tick runs while monitoring, before its time read; whether it samples or not.
  virtual void TickRan() {}
  // One engine query of the cycle ended, failed or not, after `took`.
  virtual void QueryEnded(std::chrono::steady_clock::duration /*took*/) {}
  // Every engine query of a tick succeeded.
  virtual void EngineAnswered() {}
  // An engine query of a tick failed with the error numbered `number`; the error goes on to
  // the caller after this.
  virtual void EngineFailed(int /*number*/) {}
  // The engine has started again (a world time that stepped back, or another engine process):
  // told before the new world's first sample. The graph begins afresh, as after a start; the
  // record goes on in the same run.
  virtual void Restarted() {}
  // A sample was taken.
  virtual void TakeSample(const Sample& sample) = 0;
};

}  // namespace sampling
