#include "graph/graph_view.h"

#include <cmath>

#include "core/error.h"
#include "graph/drawing_surface.h"

namespace graph {

namespace {

// The plot area leaves this margin to the right and below, in twips.
constexpr float kMargin = 100;
constexpr int kGridCells = 10;
// Sample steps across the plot: a full ring's 101 samples span its width.
constexpr float kSteps = kLastSlot;

void CheckArguments(int scale, int series) {
  if (scale < 0 || scale >= kScaleCount || series < 0 || series >= kSeriesCount)
    throw core::InvalidArgument();
}

}  // namespace

GraphView::GraphView(const SampleHistory& history, DrawingSurface& surface)
    : history_(history), surface_(surface) {}

void GraphView::InitPlotArea() {
  plotWidth_ = surface_.Width() - kMargin;
  plotHeight_ = surface_.Height() - kMargin;
  gridStepX_ = plotWidth_ / kGridCells;
  gridStepY_ = plotHeight_ / kGridCells;
  gridDivisions_ = kSteps / kGridCells;
  gridColour_ = core::kGrey;
  stepX_ = plotWidth_ / kSteps;
}

float GraphView::ScrollOffset() const {
  // RingStart mod GridDivisions is a whole number of sample steps into the current grid column.
  const int divisions = static_cast<int>(std::lround(gridDivisions_));
  if (divisions <= 0)
    return 0;
  const float phase = static_cast<float>(history_.RingStart(scaleIndex_) % divisions);
  return gridStepX_ * (phase / gridDivisions_);
}

void GraphView::DrawBackground() {
  const float offset = ScrollOffset();
  const float left = -offset;
  const float right = plotWidth_ - offset + gridStepX_;
  surface_.Clear();
  // A step of zero or less would never reach the far end.
  if (gridStepX_ > 0) {
    for (float x = left; x <= right; x += gridStepX_)
      surface_.Line(x, 0, x, plotHeight_, gridColour_);
  }
  if (gridStepY_ > 0) {
    for (float y = 0; y <= plotHeight_; y += gridStepY_)
      surface_.Line(left, y, right, y, gridColour_);
  }
}

void GraphView::RedrawGraph() {
  for (int series = 0; series < kSeriesCount; ++series)
    BuildPoints(scaleIndex_, series);
  if (history_.RingLast(scaleIndex_) >= kLastSlot)
    DrawBackground();
  PlotAll();
}

void GraphView::BuildPoints(int scale, int series) {
  CheckArguments(scale, series);
  const SeriesRecord& record = history_.Series(series);
  const auto& samples = record.Samples[scale];
  const double bottom = plotHeight_;
  std::array<double, kSlotCount>& points = points_[series];
  int n = 0;
  const auto put = [&](int slot) {
    points[n++] = bottom - static_cast<double>(samples[slot]) * record.UnitHeight;
  };
  const std::int32_t start = history_.RingStart(scale);
  const std::int32_t last = history_.RingLast(scale);
  put(start);
  for (std::int32_t slot = start + 1; slot <= last; ++slot)
    put(slot);
  for (std::int32_t slot = 0; slot < start; ++slot)
    put(slot);
}

void GraphView::PlotAll() {
  for (int series = 0; series < kSeriesCount; ++series)
    PlotSeries(scaleIndex_, series);
}

void GraphView::PlotSeries(int scale, int series) {
  CheckArguments(scale, series);
  const std::array<double, kSlotCount>& points = points_[series];
  const core::Colour colour = history_.Series(series).Colour;
  surface_.MoveTo(0, static_cast<float>(points[0]));
  const std::int32_t last = history_.RingLast(scale);
  for (std::int32_t i = 1; i <= last; ++i)
    surface_.LineTo(stepX_ * static_cast<float>(i), static_cast<float>(points[i]), colour);
}

void GraphView::Form_Paint() {
  DrawBackground();
  RedrawGraph();
}

void GraphView::ToggleScale_Click() {
  scaleIndex_ = scaleIndex_ == 0 ? 1 : 0;
  DrawBackground();
  RedrawGraph();
}

}  // namespace graph
