// The graph's description for assistive tools names the scale and the latest totals on it,
// also once the ring has wrapped and the newest sample lies before the oldest.
#include <string>

#include <gtest/gtest.h>

#include "window/graph_description.h"

namespace {

using namespace window;

graph::SampleTotals Totals(double age, double energy, double speed) {
  return {sampling::CellValue::Number(age), sampling::CellValue::Number(energy),
          sampling::CellValue::Number(speed)};
}

TEST(GraphDescription, NamesTheScaleAndTheLatestTotalsOnIt) {
  struct Row {
    const char* what;
    int pushes;  // samples on the short scale, the n-th with totals n, 10 n, 0.5 + n
    int scale;
    std::string description;
  };
  const Row rows[] = {
      {"empty", 0, 0, "Caption; no samples yet"},
      {"one sample", 1, 0, "Caption; latest totals: age 1, energy 10, speed 2"},
      {"filling", 7, 0, "Caption; latest totals: age 7, energy 70, speed 8"},
      {"just full", 101, 0, "Caption; latest totals: age 101, energy 1010, speed 102"},
      {"wrapped once", 102, 0, "Caption; latest totals: age 102, energy 1020, speed 102"},
      {"wrapped far", 250, 0, "Caption; latest totals: age 250, energy 2500, speed 250"},
      {"the other scale, empty", 5, 1, "Caption; no samples yet"},
  };
  for (const Row& row : rows) {
    graph::SampleHistory history;
    for (int n = 1; n <= row.pushes; ++n)
      history.PushSample(0, Totals(n, 10 * n, 0.5 + n));  // x.5 rounds to the even neighbour
    EXPECT_EQ(GraphDescription(history, row.scale, "Caption"), row.description) << row.what;
  }
}

TEST(GraphDescription, ReadsTheScaleItIsGiven) {
  graph::SampleHistory history;
  history.PushSample(0, Totals(1, 2, 3));
  history.PushSample(1, Totals(40, 50, 60));
  history.PushSample(0, Totals(4, 5, 6));
  EXPECT_EQ(GraphDescription(history, 0, "Short"),
            "Short; latest totals: age 4, energy 5, speed 6");
  EXPECT_EQ(GraphDescription(history, 1, "Long"),
            "Long; latest totals: age 40, energy 50, speed 60");
}

}  // namespace
