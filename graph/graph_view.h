#pragma once

#include <array>

#include "core/colour.h"
#include "graph/sample_history.h"

namespace graph {

class DrawingSurface;

// The line graph of a SampleHistory on a DrawingSurface: a grey grid of ten by ten cells and
// the series over it, in series order, on the scale that is shown (ScaleIndex: 0 short, 1
// long; the window words the time axis after it). The oldest
// sample of the shown ring is at the left edge; once the ring is full every new sample moves
// the lines one step left, and the vertical grid lines move with them.
//
// Geometry is single precision and laid out once by InitPlotArea; the y coordinates in Points are
// doubles, and every coordinate reaches the surface as a float. The view only reads the history,
// and keeps no picture of its own: each drawing call draws again from the stored samples.
class GraphView {
 public:
  // The history and the surface must outlive the view.
  GraphView(const SampleHistory& history, DrawingSurface& surface);

  // Lays out the plot area from the surface's size: 100 twips less than it in each direction,
  // ten grid cells each way, and StepX so that a full ring's samples span the plot's width.
  void InitPlotArea();

  // Shows the short scale, as after load; draws nothing.
  void ShowShortScale() { scaleIndex_ = 0; }

  // Clears the surface and draws the grid of the shown scale, shifted left by ScrollOffset():
  // the vertical lines from the left end -ScrollOffset() while they are no further right than
  // PlotWidth - ScrollOffset() + GridStepX, the horizontal lines across that span from y = 0
  // down to PlotHeight. A grid step that is not positive (a surface of 100 twips or less, or a
  // view not laid out yet) draws no lines in that direction.
  void DrawBackground();

  // Rebuilds Points for the shown scale and draws the lines. The background is drawn
  // again first only when the shown ring is full; while it fills, the lines are drawn over
  // the earlier ones, which they extend by one segment.
  void RedrawGraph();

  // Unrolls the ring of `scale` into Points of `series` in time order: position n holds
  // PlotHeight - sample * UnitHeight. A filling ring gives positions 0 to RingLast, a full one
  // 0 to 100, an empty one position 0 from slot 0; later positions keep older values. A scale
  // or series out of range throws an invalid-argument error.
  void BuildPoints(int scale, int series);

  // Draws every series on the shown scale, in series order.
  void PlotAll();

  // Draws Points of `series` as a polyline from (0, Points[series][0]), one segment per
  // sample after the first on `scale`, StepX apart, in the colour of the series. A ring with
  // fewer than two samples draws nothing. Arguments out of range throw invalid argument.
  void PlotSeries(int scale, int series);

  // The window's paint: the background, then the graph.
  void Form_Paint();

  // Switches between the short and the long scale and draws the graph of the newly shown one.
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
  core::Colour GridColour() const { return gridColour_; }

 private:
  const SampleHistory& history_;
  DrawingSurface& surface_;

  std::array<std::array<double, kSlotCount>, kSeriesCount> points_{};
  int scaleIndex_ = 0;
  float plotWidth_ = 0;
  float plotHeight_ = 0;
  float stepX_ = 0;
  float gridStepX_ = 0;
  float gridStepY_ = 0;
  float gridDivisions_ = 0;
  core::Colour gridColour_ = core::kBlack;
};

}  // namespace graph
