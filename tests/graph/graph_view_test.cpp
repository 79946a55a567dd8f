#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "graph/graph_view.h"
#include "graph_fixture.h"
#include "tests/support/recording_surface.h"

namespace {

using graphtest::GraphFixture;
using graphtest::TotalsOf;
using testsupport::RecordingSurface;
using Kind = RecordingSurface::Kind;
using Operation = RecordingSurface::Operation;

constexpr core::Colour kSeriesColours[] = {core::kGreen, core::kRed, core::kYellow};

bool IsVertical(const Operation& op) {
  return op.kind == Kind::kLine && op.x1 == op.x2;
}
bool IsHorizontal(const Operation& op) {
  return op.kind == Kind::kLine && op.y1 == op.y2;
}

// The grid as drawn: x of each vertical line and y of each horizontal one, each checked for
// its colour and extent.
struct Grid {
  std::vector<float> xs;
  std::vector<float> ys;
};

Grid GridOf(const std::vector<Operation>& ops, const graph::GraphView& view) {
  Grid grid;
  for (const Operation& op : ops) {
    if (op.kind != Kind::kLine)
      continue;
    EXPECT_EQ(op.colour, core::kGrey);
    if (IsVertical(op)) {
      EXPECT_EQ(op.y1, 0.0f);
      EXPECT_EQ(op.y2, view.PlotHeight());
      grid.xs.push_back(op.x1);
    } else {
      EXPECT_TRUE(IsHorizontal(op));
      grid.ys.push_back(op.y1);
    }
  }
  return grid;
}

// The line segments of the series, in the order drawn.
std::vector<Operation> Segments(const std::vector<Operation>& ops) {
  std::vector<Operation> segments;
  for (const Operation& op : ops) {
    if (op.kind == Kind::kLineTo)
      segments.push_back(op);
  }
  return segments;
}

std::vector<float> Steps(float first, float step, int count) {
  std::vector<float> values;
  for (int i = 0; i < count; ++i)
    values.push_back(first + step * static_cast<float>(i));
  return values;
}

using GraphViewTest = GraphFixture;

TEST_F(GraphViewTest, GeometryOfTheLayoutsPictureArea) {
  EXPECT_EQ(view.PlotWidth(), 2675.0f);
  EXPECT_EQ(view.PlotHeight(), 1595.0f);
  EXPECT_EQ(view.StepX(), 26.75f);
  EXPECT_EQ(view.GridStepX(), 267.5f);
  EXPECT_EQ(view.GridStepY(), 159.5f);
  EXPECT_EQ(view.GridDivisions(), 10.0f);
  EXPECT_EQ(view.GridColour(), core::kGrey);
}

// Points after a number of samples: slot RingStart first, so that sample numbers rise along
// the positions. Sample n of the run stores n as its age.
TEST_F(GraphViewTest, BuildPointsUnrollsTheRingInTimeOrder) {
  struct Row {
    int samples;
    int ringStart;
    int positions;  // positions built
    int first;      // sample at position 0
  };
  const Row rows[] = {
      {1, 0, 1, 1},        {101, 0, 101, 1},
      {102, 1, 101, 2},    {201, 100, 101, 101},  // slot 100, then slots 0 to 99
      {202, 0, 101, 102},                         // RingStart passed from 100 to 0
      {250, 48, 101, 150},
  };
  const double bottom = view.PlotHeight();
  const double unit = history.Series(0).UnitHeight;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.samples) + " samples");
    Store(row.samples - stored);
    ASSERT_EQ(history.RingStart(0), row.ringStart);
    view.BuildPoints(0, 0);
    for (int n = 0; n < row.positions; ++n) {
      SCOPED_TRACE("position " + std::to_string(n));
      EXPECT_DOUBLE_EQ(view.Points()[0][n], bottom - (row.first + n) * unit);
    }
  }
}

// After Start the empty ring yields position 0 from slot 0 with whatever it holds, and the
// positions beyond keep their old values; nothing of it is drawn.
TEST_F(GraphViewTest, EmptyRingYieldsSlotZeroOnly) {
  Store(5);
  view.BuildPoints(0, 0);
  const double fifth = view.Points()[0][4];
  history.EmptyRings();
  view.BuildPoints(0, 0);
  EXPECT_DOUBLE_EQ(view.Points()[0][0], view.PlotHeight() - 1 * history.Series(0).UnitHeight);
  EXPECT_DOUBLE_EQ(view.Points()[0][4], fifth);
  surface.operations.clear();
  view.RedrawGraph();
  EXPECT_TRUE(Segments(surface.operations).empty());
}

TEST_F(GraphViewTest, FewerThanTwoSamplesDrawOnlyTheGrid) {
  for (int samples : {0, 1}) {
    SCOPED_TRACE(std::to_string(samples) + " samples");
    Store(samples - stored);
    surface.operations.clear();
    view.Form_Paint();
    ASSERT_FALSE(surface.operations.empty());
    EXPECT_EQ(surface.operations[0].kind, Kind::kClear);
    const Grid grid = GridOf(surface.operations, view);
    EXPECT_EQ(grid.xs, Steps(0, 267.5f, 12));
    EXPECT_EQ(grid.ys, Steps(0, 159.5f, 11));
    EXPECT_TRUE(Segments(surface.operations).empty());
  }
}

TEST_F(GraphViewTest, TwoSamplesDrawOneSegmentPerSeriesInSeriesOrder) {
  Store(2);
  surface.operations.clear();
  view.RedrawGraph();
  // A filling ring is drawn over the previous picture, not cleared.
  EXPECT_TRUE(Recorded(Kind::kClear).empty());
  const std::vector<Operation> segments = Segments(surface.operations);
  ASSERT_EQ(segments.size(), 3u);
  const double bottom = view.PlotHeight();
  for (int series = 0; series < graph::kSeriesCount; ++series) {
    SCOPED_TRACE("series " + std::to_string(series));
    const Operation& segment = segments[series];
    const double unit = history.Series(series).UnitHeight;
    const graph::SampleTotals first = TotalsOf(1);
    const graph::SampleTotals second = TotalsOf(2);
    EXPECT_EQ(segment.colour, kSeriesColours[series]);
    EXPECT_EQ(segment.x1, 0.0f);
    EXPECT_EQ(segment.x2, 26.75f);
    EXPECT_EQ(segment.y1, static_cast<float>(bottom - first[series].ToInt32() * unit));
    EXPECT_EQ(segment.y2, static_cast<float>(bottom - second[series].ToInt32() * unit));
  }
}

// A full ring with RingStart 37: the grid is shifted by 7 steps and drawn again first, then
// 100 segments per series, age, energy, speed.
TEST_F(GraphViewTest, FullRingScrollsTheGridWithTheLines) {
  Store(101 + 37);
  ASSERT_EQ(history.RingStart(0), 37);
  EXPECT_EQ(view.ScrollOffset(), 187.25f);
  surface.operations.clear();
  view.RedrawGraph();
  ASSERT_FALSE(surface.operations.empty());
  EXPECT_EQ(surface.operations[0].kind, Kind::kClear);
  const Grid grid = GridOf(surface.operations, view);
  EXPECT_EQ(grid.xs, Steps(-187.25f, 267.5f, 12));
  EXPECT_EQ(grid.xs.back(), 2755.25f);
  EXPECT_EQ(grid.ys, Steps(0, 159.5f, 11));
  for (const Operation& op : surface.operations) {
    if (IsHorizontal(op)) {
      EXPECT_EQ(op.x1, -187.25f);
      EXPECT_EQ(op.x2, 2755.25f);
    }
  }
  const std::vector<Operation> segments = Segments(surface.operations);
  ASSERT_EQ(segments.size(), 300u);
  for (int series = 0; series < graph::kSeriesCount; ++series) {
    for (int i = 1; i <= 100; ++i) {
      const Operation& segment = segments[series * 100 + i - 1];
      EXPECT_EQ(segment.colour, kSeriesColours[series]);
      EXPECT_EQ(segment.x2, 26.75f * static_cast<float>(i));
    }
  }
  // The newest sample is at the right edge of the plot.
  EXPECT_EQ(segments[99].x2, view.PlotWidth());
}

TEST_F(GraphViewTest, ScrollOffsetFollowsRingStartModTen) {
  Store(101);
  for (int ringStart = 0; ringStart <= 100; ++ringStart) {
    SCOPED_TRACE("RingStart " + std::to_string(ringStart));
    ASSERT_EQ(history.RingStart(0), ringStart);
    EXPECT_FLOAT_EQ(view.ScrollOffset(), 26.75f * static_cast<float>(ringStart % 10));
    Store(1);
  }
}

// When RingStart passes from 100 to 0 the lines move one step left but the grid stays.
TEST_F(GraphViewTest, WrapMovesTheLinesButNotTheGrid) {
  Store(201);
  surface.operations.clear();
  view.RedrawGraph();
  const Grid before = GridOf(surface.operations, view);
  const std::vector<Operation> linesBefore = Segments(surface.operations);
  Store(1);
  surface.operations.clear();
  view.RedrawGraph();
  const Grid after = GridOf(surface.operations, view);
  const std::vector<Operation> linesAfter = Segments(surface.operations);
  EXPECT_EQ(after.xs, before.xs);
  EXPECT_EQ(after.xs.front(), 0.0f);
  ASSERT_EQ(linesBefore.size(), linesAfter.size());
  // The age of segment i now ends where segment i + 1 ended before.
  for (int i = 0; i + 1 < 100; ++i)
    EXPECT_EQ(linesAfter[i].y2, linesBefore[i + 1].y2) << "segment " << i;
}

TEST_F(GraphViewTest, FullScaleTotalsReachTheTopEdge) {
  struct Row {
    const char* name;
    graph::SampleTotals totals;
    float y;  // of every series
  };
  const Row rows[] = {
      {"full scale",
       {sampling::CellValue::Number(2000), sampling::CellValue::Number(100000),
        sampling::CellValue::Number(100)},
       0.0f},
      {"zero",
       {sampling::CellValue::Number(0), sampling::CellValue::Number(0),
        sampling::CellValue::Number(0)},
       1595.0f},
      {"empty population",
       {sampling::CellValue(), sampling::CellValue(), sampling::CellValue()},
       1595.0f},
      {"twice full scale runs off the top",
       {sampling::CellValue::Number(4000), sampling::CellValue::Number(200000),
        sampling::CellValue::Number(200)},
       -1595.0f},
      {"negative runs below the plot",
       {sampling::CellValue::Number(-2000), sampling::CellValue::Number(-100000),
        sampling::CellValue::Number(-100)},
       3190.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    history.EmptyRings();
    history.StoreSample(row.totals, 0);
    history.StoreSample(row.totals, 0);
    surface.operations.clear();
    view.RedrawGraph();
    const std::vector<Operation> segments = Segments(surface.operations);
    ASSERT_EQ(segments.size(), 3u);
    for (const Operation& segment : segments) {
      EXPECT_NEAR(segment.y1, row.y, 1e-3);
      EXPECT_NEAR(segment.y2, row.y, 1e-3);
    }
  }
}

// A surface too small for a plot area draws no grid rather than looping forever.
TEST_F(GraphViewTest, NoPlotAreaDrawsNoGrid) {
  for (float size : {100.0f, 50.0f}) {
    SCOPED_TRACE("surface " + std::to_string(size));
    RecordingSurface tiny(size, size);
    graph::SampleHistory tinyHistory;
    graph::GraphView tinyView(tinyHistory, tiny);
    tinyView.DrawBackground();  // before the layout: all geometry 0
    tinyView.InitPlotArea();
    tinyHistory.InitSeries(tinyView.PlotHeight());
    tinyView.ShowShortScale();
    tinyView.Form_Paint();
    for (const Operation& op : tiny.operations)
      EXPECT_NE(op.kind, Kind::kLine);
  }
}

TEST_F(GraphViewTest, ToggleTwiceReturnsToTheShortScale) {
  Store(30);
  std::vector<int> scales;
  view.ToggleScale_Click();
  scales.push_back(view.ScaleIndex());
  surface.operations.clear();
  view.ToggleScale_Click();
  scales.push_back(view.ScaleIndex());
  EXPECT_EQ(scales, (std::vector<int>{1, 0}));
  // Redrawn: cleared, the grid, then the 29 segments of each series of the short ring.
  ASSERT_FALSE(surface.operations.empty());
  EXPECT_EQ(surface.operations[0].kind, Kind::kClear);
  EXPECT_EQ(GridOf(surface.operations, view).xs.size(), 12u);
  EXPECT_EQ(Segments(surface.operations).size(), 3u * 29u);
}

// The long scale receives samples 2, 12, ... of a run: after 1 and 2 samples it shows only the
// grid, after 12 one segment per series.
TEST_F(GraphViewTest, ToggleShowsTheLongScale) {
  struct Row {
    int samples;
    size_t segmentsPerSeries;
  };
  const Row rows[] = {{1, 0}, {2, 0}, {12, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.samples) + " samples");
    Store(row.samples - stored);
    ASSERT_EQ(view.ScaleIndex(), 0);
    surface.operations.clear();
    view.ToggleScale_Click();
    EXPECT_EQ(view.ScaleIndex(), 1);
    EXPECT_EQ(surface.operations[0].kind, Kind::kClear);
    EXPECT_EQ(GridOf(surface.operations, view).xs, Steps(0, 267.5f, 12));
    const std::vector<Operation> segments = Segments(surface.operations);
    ASSERT_EQ(segments.size(), 3 * row.segmentsPerSeries);
    for (size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(segments[i].colour, kSeriesColours[i / row.segmentsPerSeries]);
      EXPECT_EQ(segments[i].x1, 0.0f);
      EXPECT_EQ(segments[i].x2, 26.75f);
    }
    if (row.segmentsPerSeries == 1) {
      // Samples 2 and 12 of the run, in that order.
      const double unit = history.Series(0).UnitHeight;
      EXPECT_EQ(segments[0].y1, static_cast<float>(view.PlotHeight() - 2 * unit));
      EXPECT_EQ(segments[0].y2, static_cast<float>(view.PlotHeight() - 12 * unit));
    }
    view.ToggleScale_Click();
  }
}

TEST_F(GraphViewTest, RejectsArgumentsOutOfRange) {
  const auto errorOf = [](auto&& f) -> std::optional<std::int32_t> {
    try {
      f();
    } catch (const core::Error& error) {
      return error.Number();
    }
    return std::nullopt;
  };
  EXPECT_EQ(errorOf([&] { view.BuildPoints(2, 0); }), core::kInvalidArgument);
  EXPECT_EQ(errorOf([&] { view.BuildPoints(0, 3); }), core::kInvalidArgument);
  EXPECT_EQ(errorOf([&] { view.PlotSeries(-1, 0); }), core::kInvalidArgument);
  EXPECT_EQ(errorOf([&] { view.PlotSeries(0, -1); }), core::kInvalidArgument);
}

}  // namespace
