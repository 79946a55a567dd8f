#pragma once

#include <optional>

#include "graph/graph_view.h"
#include "graph/sample_history.h"

namespace graph {

// One sample on show: its position in the time order of the shown ring (0 the oldest, drawn at
// the left edge at x = 0; position n at x = n * StepX) and the slot of the history that holds it.
struct SampleOnShow {
  int position = 0;
  int slot = 0;

  bool operator==(const SampleOnShow&) const = default;
};

// How many samples the view's shown scale holds: 0 to 101.
int SamplesOnShow(const SampleHistory& history, const GraphView& view);

// The sample at `position` on the shown scale, the position clamped to those on show; none
// while the scale holds no sample.
std::optional<SampleOnShow> SampleAt(const SampleHistory& history, const GraphView& view,
                                     int position);

// The sample drawn nearest to `x` (twips, the picture's own coordinates) on the shown scale:
// x / StepX rounded to the nearest position, a point halfway between two going to the later,
// and clamped to the samples on show, so a point left of the first one or right of the newest
// gives that one. None while the scale holds no sample, for a view not laid out (StepX not
// positive) and for an x that is not finite.
std::optional<SampleOnShow> SampleUnder(const SampleHistory& history, const GraphView& view,
                                        float x);

}  // namespace graph
