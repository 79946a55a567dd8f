#pragma once

#include <string>
#include <string_view>

#include "graph/sample_history.h"

namespace window {

// What the graph shows, in words, for assistive tools: the time scale (the time-axis caption)
// and the three totals of the latest sample on that scale, as stored for drawing (rounded), or
// that the scale holds no sample yet. For example
//   "Time (100 seconds); latest totals: age 12, energy 41000, speed 37".
// While the first query waits for the engine to start (`engineStarting`), the description
// begins by saying so: "Waiting for the engine to start; Time (100 seconds); no samples yet".
std::string GraphDescription(const graph::SampleHistory& history, int scale,
                             std::string_view scaleCaption, bool engineStarting = false);

}  // namespace window
