// The sample under a point of the graph, on either scale: the position the point is nearest
// to, and the slot that holds it, whose samples and stamp are those of that sample of the run.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "graph/sample_under.h"
#include "graph_fixture.h"

namespace {

using graph::SampleOnShow;
using graphtest::GraphFixture;
using graphtest::TotalsOf;
using graphtest::WorldTimeOf;

constexpr float kStep = 26.75f;  // StepX of the layout's picture area
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using SampleUnderTest = GraphFixture;

TEST_F(SampleUnderTest, ThePointsNearestSampleOnTheShownScale) {
  struct Row {
    const char* what;
    int stored;  // samples of the run stored first
    int scale;
    float x;
    int position;  // -1: none
    int slot;
    int sample;  // which sample of the run it is
  };
  // 150 samples: the short ring holds samples 50 to 150 from slot 49 on; the long one holds
  // samples 2, 12, ..., 142 in slots 0 to 14.
  const Row rows[] = {
      {"nothing stored", 0, 0, 0, -1, 0, 0},
      {"nothing on the long scale yet", 1, 1, 0, -1, 0, 0},
      {"one sample, anywhere", 1, 0, 2000, 0, 0, 1},
      {"on a sample", 3, 0, kStep, 1, 1, 2},
      {"just short of halfway", 3, 0, 13.37f, 0, 0, 1},
      {"halfway goes to the later", 3, 0, kStep / 2, 1, 1, 2},
      {"left of the first", 3, 0, -50, 0, 0, 1},
      {"right of the newest of a filling ring", 3, 0, 2675, 2, 2, 3},
      {"far outside", 3, 0, 1e30f, 2, 2, 3},
      {"not a number", 3, 0, kNaN, -1, 0, 0},
      {"full ring: the oldest at the left edge", 150, 0, 0, 0, 49, 50},
      {"full ring: past the last slot, round to slot 0", 150, 0, 52 * kStep, 52, 0, 102},
      {"full ring: the newest at the right edge", 150, 0, 2675, 100, 48, 150},
      {"long scale: the oldest", 150, 1, 0, 0, 0, 2},
      {"long scale: a middle one", 150, 1, 3 * kStep + 5, 3, 3, 32},
      {"long scale: right of the newest", 150, 1, 2000, 14, 14, 142},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    history.EmptyRings();
    stored = 0;
    Store(row.stored);
    if (view.ScaleIndex() != row.scale)
      view.ToggleScale_Click();
    const std::optional<SampleOnShow> found = graph::SampleUnder(history, view, row.x);
    if (row.position < 0) {
      EXPECT_FALSE(found.has_value());
      continue;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, (SampleOnShow{row.position, row.slot}));
    // The slot is the one drawn at that position, and its stamp is that sample's.
    view.BuildPoints(row.scale, 0);
    EXPECT_EQ(history.Series(0).Samples[row.scale][row.slot], row.sample);
    EXPECT_DOUBLE_EQ(view.Points()[0][row.position],
                     view.PlotHeight() - row.sample * history.Series(0).UnitHeight);
    EXPECT_EQ(history.Stamp(row.scale, row.slot).WorldTime, WorldTimeOf(row.sample));
    EXPECT_EQ(history.Stamp(row.scale, row.slot).Totals, TotalsOf(row.sample));
  }
}

TEST_F(SampleUnderTest, PositionsAreClampedToTheSamplesOnShow) {
  Store(5);
  const struct {
    int position;
    int expected;
  } rows[] = {{-3, 0}, {0, 0}, {4, 4}, {5, 4}, {1000, 4}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.position);
    EXPECT_EQ(graph::SampleAt(history, view, row.position),
              (SampleOnShow{row.expected, row.expected}));
  }
  EXPECT_EQ(graph::SamplesOnShow(history, view), 5);
  history.EmptyRings();
  EXPECT_EQ(graph::SamplesOnShow(history, view), 0);
  EXPECT_FALSE(graph::SampleAt(history, view, 0).has_value());
}

TEST(SampleUnder, NoneOnAViewNotLaidOut) {
  testsupport::RecordingSurface surface;
  graph::SampleHistory history;
  graph::GraphView view(history, surface);
  history.StoreSample(TotalsOf(1), WorldTimeOf(1));
  EXPECT_FALSE(graph::SampleUnder(history, view, 0).has_value());
}

}  // namespace
