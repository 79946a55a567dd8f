#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "graph/colour.h"
#include "graph/sample_history.h"

namespace graph {

class DrawingSurface;

// Captions of the time-axis label for the short and the long scale.
inline constexpr std::string_view kShortScaleCaption = "Time (100 seconds)";
inline constexpr std::string_view kLongScaleCaption = "Time (1000 seconds)";

// The line graph of a SampleHistory on a DrawingSurface: a grey grid of ten by ten cells and
// the three series over it, age first and speed last, on the scale that is shown. The oldest
// sample of the shown ring is at the left edge; once the ring is full every new sample moves
// the lines one step left, and the vertical grid lines move with them.
//
// Geometry is single precision and laid out once by InitPlotArea (StepX by InitSeries); the
// y coordinates in Points are doubles, and every coordinate reaches the surface as a float.
// The view only reads the history, and keeps no picture of its own: each drawing call draws
// again from the stored samples.
class GraphView {
 public:
  // Receives the new caption of the time-axis label.
  using CaptionSink = std::function<void(std::string_view caption)>;

  // The history and the surface must outlive the view.
  GraphView(const SampleHistory& history, DrawingSurface& surface, CaptionSink caption);

  // Lays out the plot area from the surface's size: 100 twips less than it in each direction.
  void InitPlotArea();

  // Clears the surface and draws the grid of the shown scale, shifted left by ScrollOffset():
  // the vertical lines from the left end -ScrollOffset() while they are no further right than
  // PlotWidth - ScrollOffset() + GridStepX, the horizontal lines across that span from y = 0
  // down to PlotHeight. A grid step that is not positive (a surface of 100 twips or less, or a
  // view not laid out yet) draws no lines in that direction.
  void DrawBackground();

  // Rebuilds Points for the shown scale and draws the three lines. The background is drawn
  // again first only when the shown ring is full; while it fills, the lines are drawn over
  // the earlier ones, which they extend by one segment.
  void RedrawGraph();

  // Unrolls the ring of `scale` into Points of `series` in time order: position n holds
  // PlotHeight - sample * UnitHeight. A filling ring gives positions 0 to RingLast, a full one
  // 0 to 100, an empty one position 0 from slot 0; later positions keep older values. A scale
  // or series out of range throws an invalid-argument error.
  void BuildPoints(int scale, int series);

  // Draws the three series on the shown scale, in series order.
  void PlotAll();

  // Draws Points of `series` as a polyline from (0, Points[series][0]), one segment per
  // sample after the first on `scale`, StepX apart, in the colour of the series. A ring with
  // fewer than two samples draws nothing. Arguments out of range throw invalid argument.
  void PlotSeries(int scale, int series);

  // The window's paint: the background, then the graph.
  void Form_Paint();

  // Switches between the short and the long scale, hands the matching caption to the label
  // and draws the graph of the newly shown scale.
  void ToggleScale_Click();

  // How far the grid is shifted left, so that it moves with the lines of a full ring:
  // StepX * (RingStart mod 10) of the shown scale, in [0, GridStepX) for a laid-out view.
  // It is 0 while the ring fills.
  float ScrollOffset() const;

  const std::array<std::array<double, kSlotCount>, kSeriesCount>& Points() const { return points_; }
  int ScaleIndex() const { return scaleIndex_; }
  float PlotWidth() const { return plotWidth_; }
  float PlotHeight() const { return plotHeight_; }
  float StepX() const { return stepX_; }
  float GridStepX() const { return gridStepX_; }
  float GridStepY() const { return gridStepY_; }
  float GridDivisions() const { return gridDivisions_; }
  Colour GridColour() const { return gridColour_; }

 private:
  // The history lays out StepX and chooses the scale shown after load.
  friend void SampleHistory::InitSeries(GraphView& view);

  const SampleHistory& history_;
  DrawingSurface& surface_;
  CaptionSink caption_;

  std::array<std::array<double, kSlotCount>, kSeriesCount> points_{};
  int scaleIndex_ = 0;
  float plotWidth_ = 0;
  float plotHeight_ = 0;
  float stepX_ = 0;
  float gridStepX_ = 0;
  float gridStepY_ = 0;
  float gridDivisions_ = 0;
  Colour gridColour_ = kBlack;
};

}  // namespace graph
