#include "graph/sample_under.h"

#include <algorithm>
#include <cmath>

namespace graph {

int SamplesOnShow(const SampleHistory& history, const GraphView& view) {
  return history.RingLast(view.ScaleIndex()) + 1;
}

std::optional<SampleOnShow> SampleAt(const SampleHistory& history, const GraphView& view,
                                     int position) {
  const int count = SamplesOnShow(history, view);
  if (count <= 0)
    return std::nullopt;
  const int clamped = std::clamp(position, 0, count - 1);
  // In time order the ring runs from slot RingStart on, round to the slot before it.
  const int slot = (history.RingStart(view.ScaleIndex()) + clamped) % kSlotCount;
  return SampleOnShow{clamped, slot};
}

std::optional<SampleOnShow> SampleUnder(const SampleHistory& history, const GraphView& view,
                                        float x) {
  const int count = SamplesOnShow(history, view);
  if (count <= 0 || !(view.StepX() > 0) || !std::isfinite(x))
    return std::nullopt;
  // Clamped as a double first, so that an x far outside never overflows the conversion.
  const double steps = std::clamp(static_cast<double>(x) / view.StepX(), 0.0, count - 1.0);
  return SampleAt(history, view, static_cast<int>(std::floor(steps + 0.5)));
}

}  // namespace graph
