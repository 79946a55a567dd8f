#pragma once

#include <chrono>

#include "metrics/monitor_figures.h"

namespace bench {

// The figures as one tick that samples changes them (the n-th): every family present, as a
// monitor has them after a while.
inline void TickWithASample(metrics::MonitorFigures& figures, int n) {
  using sampling::CellValue;
  sampling::ReadingsTable readings;
  for (int row = 0; row < sampling::kReadingRows; ++row)
    readings[row] = {CellValue::Number(row), CellValue::Text("5000"), CellValue::Text("5")};
  figures.SetMonitoring(true);
  figures.CountTick();
  figures.ObserveQuery(std::chrono::microseconds(700 + n % 100));
  figures.TakeSample(n, readings,
                     {CellValue::Number(45), CellValue::Number(50000), CellValue::Number(50)},
                     std::chrono::system_clock::now());
  figures.EngineAnswered();
}

}  // namespace bench
