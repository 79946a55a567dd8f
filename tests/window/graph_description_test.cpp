// The graph's description for assistive tools names the scale, how many samples are on show,
// and for each total the latest value, the lowest and highest on show and the latest step;
// also once the ring has wrapped and the newest sample lies before the oldest.
#include <QString>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window/graph_description.h"

namespace {

using namespace window;

using Sample = std::array<double, 3>;  // age, energy and speed totals

std::vector<Sample> Ramp(int count) {  // the n-th sample has the totals n, 10 n, n
  std::vector<Sample> samples;
  for (int n = 1; n <= count; ++n)
    samples.push_back({double(n), 10.0 * n, double(n)});
  return samples;
}

void Push(graph::SampleHistory& history, int scale, const Sample& sample) {
  history.PushSample(
      scale,
      {sampling::CellValue::Number(sample[0]), sampling::CellValue::Number(sample[1]),
       sampling::CellValue::Number(sample[2])},
      0);
}

TEST(GraphDescription, GivesTheRangeOnShowAndTheLatestStepOfEachTotal) {
  struct Row {
    const char* what;
    std::vector<Sample> samples;  // pushed on the short scale, in order
    int scale;
    std::string description;
  };
  const Row rows[] = {
      {"empty", {}, 0, "Caption; no samples yet"},
      {"one sample: no step to tell",
       {{5, 50, 2}},
       0,
       "Caption; samples on show: 1; age 5 (lowest 5, highest 5); energy 50 (lowest 50, highest "
       "50); speed 2 (lowest 2, highest 2)"},
      {"down, unchanged and up",
       {{3, 10, 1}, {9, 10, 2}, {4, 10, 7}},
       0,
       "Caption; samples on show: 3; age 4 (lowest 3, highest 9), down from 9; energy 10 (lowest "
       "10, highest 10), unchanged; speed 7 (lowest 1, highest 7), up from 2"},
      {"as stored: rounded half to even",
       {{2.5, 0.4, 3.5}, {1.5, 0.6, 4.5}},
       0,
       "Caption; samples on show: 2; age 2 (lowest 2, highest 2), unchanged; energy 1 (lowest 0, "
       "highest 1), up from 0; speed 4 (lowest 4, highest 4), unchanged"},
      {"just full", Ramp(101), 0,
       "Caption; samples on show: 101; age 101 (lowest 1, highest 101), up from 100; energy 1010 "
       "(lowest 10, highest 1010), up from 1000; speed 101 (lowest 1, highest 101), up from 100"},
      {"wrapped once: the first sample has left the picture", Ramp(102), 0,
       "Caption; samples on show: 101; age 102 (lowest 2, highest 102), up from 101; energy 1020 "
       "(lowest 20, highest 1020), up from 1010; speed 102 (lowest 2, highest 102), up from 101"},
      {"wrapped far", Ramp(250), 0,
       "Caption; samples on show: 101; age 250 (lowest 150, highest 250), up from 249; energy "
       "2500 (lowest 1500, highest 2500), up from 2490; speed 250 (lowest 150, highest 250), up "
       "from 249"},
      {"the other scale, empty", Ramp(5), 1, "Caption; no samples yet"},
  };
  for (const Row& row : rows) {
    graph::SampleHistory history;
    for (const Sample& sample : row.samples)
      Push(history, 0, sample);
    EXPECT_EQ(GraphDescription(history, row.scale, QStringLiteral("Caption")).toStdString(),
              row.description)
        << row.what;
  }
}

TEST(GraphDescription, ReadsTheScaleItIsGiven) {
  graph::SampleHistory history;
  Push(history, 0, {1, 2, 3});
  Push(history, 1, {40, 50, 60});
  Push(history, 0, {4, 5, 6});
  EXPECT_EQ(GraphDescription(history, 0, QStringLiteral("Short")).toStdString(),
            "Short; samples on show: 2; age 4 (lowest 1, highest 4), up from 1; energy 5 (lowest "
            "2, highest 5), up from 2; speed 6 (lowest 3, highest 6), up from 3");
  EXPECT_EQ(GraphDescription(history, 1, QStringLiteral("Long")).toStdString(),
            "Long; samples on show: 1; age 40 (lowest 40, highest 40); energy 50 (lowest 50, "
            "highest 50); speed 60 (lowest 60, highest 60)");
}

}  // namespace
