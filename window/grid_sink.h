#pragma once

#include "sampling/sample_sink.h"
#include "window/readings_grid.h"

namespace window {

// The readings grid as a sink: every sample's readings and totals are shown in it.
class GridSink final : public sampling::SampleSink {
 public:
  explicit GridSink(FlexGrid& grid) : grid_(grid) {}
  void TakeSample(const sampling::Sample& sample) override {
    ShowReadings(grid_, sample.readings, sample.totals);
  }

 private:
  FlexGrid& grid_;
};

}  // namespace window
