#include "window/graph_description.h"

namespace window {

std::string GraphDescription(const graph::SampleHistory& history, int scale,
                             std::string_view scaleCaption, bool engineStarting) {
  std::string text = engineStarting ? "Waiting for the engine to start; " : "";
  text += scaleCaption;
  const std::int32_t last = history.RingLast(scale);
  if (last < 0)
    return text + "; no samples yet";
  // A full ring's newest sample is the one just before its oldest.
  const int slot = last < graph::kLastSlot
                       ? last
                       : (history.RingStart(scale) + graph::kLastSlot) % graph::kSlotCount;
  text += "; latest totals: ";
  for (int series = 0; series < graph::kSeriesCount; ++series) {
    if (series > 0)
      text += ", ";
    text += sampling::kSeries[series].name;
    text += ' ';
    text += std::to_string(history.Series(series).Samples[scale][slot]);
  }
  return text;
}

}  // namespace window
