#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph/graph_view.h"
#include "graph/sample_history.h"
#include "sampling/cell_value.h"
#include "tests/support/recording_surface.h"

namespace graphtest {

// Totals that tell samples apart: sample n of a run stores n as its age, 1000 + n as its
// energy and n mod 7 as its speed.
inline graph::SampleTotals TotalsOf(int n) {
  return {sampling::CellValue::Number(n), sampling::CellValue::Number(1000 + n),
          sampling::CellValue::Number(n % 7)};
}

// The world time of sample n of a run, apart from its totals.
inline std::int32_t WorldTimeOf(int n) {
  return 5000 + 3 * n;
}

// A window's worth of history and view, laid out as at load on a picture area of the layout's
// size, with the recorder as the surface.
class GraphFixture : public ::testing::Test {
 protected:
  GraphFixture() {
    view.InitPlotArea();
    history.InitSeries(view.PlotHeight());
    view.ShowShortScale();
  }

  // Stores the next `count` samples of the run.
  void Store(int count) {
    for (int i = 0; i < count; ++i) {
      ++stored;
      history.StoreSample(TotalsOf(stored), WorldTimeOf(stored));
    }
  }

  // The recorded operations of one kind.
  std::vector<testsupport::RecordingSurface::Operation> Recorded(
      testsupport::RecordingSurface::Kind kind) {
    std::vector<testsupport::RecordingSurface::Operation> found;
    for (const auto& op : surface.operations) {
      if (op.kind == kind)
        found.push_back(op);
    }
    return found;
  }

  testsupport::RecordingSurface surface;
  graph::SampleHistory history;
  graph::GraphView view{history, surface};
  int stored = 0;  // samples of the run so far
};

}  // namespace graphtest
