#pragma once

#include <QString>

#include "graph/sample_history.h"

namespace window {

// What the graph shows, in words, for assistive tools: the time scale (the time-axis caption),
// how many samples it shows, and for each total the latest value, the lowest and highest on
// show and whether the latest step went up, down or stayed; all as stored for drawing
// (rounded). Or that the scale holds no sample yet. For example
//   "Time (100 seconds); samples on show: 3; age 12 (lowest 9, highest 12), up from 10;
//    energy 41000 (lowest 41000, highest 41000), unchanged; speed 37 (lowest 37, highest 52),
//    down from 52"
// (on one line). With a single sample there is no step to tell. While the first query waits
// for the engine to start (`engineStarting`), the description begins by saying so:
// "Waiting for the engine to start; Time (100 seconds); no samples yet".
QString GraphDescription(const graph::SampleHistory& history, int scale,
                         const QString& scaleCaption, bool engineStarting = false);

}  // namespace window
