#pragma once

#include <array>
#include <string_view>

#include "core/colour.h"
#include "core/translation.h"

namespace sampling {

// One series of readings: a column of the population table, of the grid and of the record,
// and a line of the graph with its legend. Everything that differs between the series is here,
// declared once; the population script, the column counts, the headings, the graph's maxima
// and colours and the legend are all derived from kSeries. The words are English; the window
// shows them in the user's language, looked up under the context "sampling::Series".
struct SeriesInfo {
  std::string_view heading;     // the grid's column heading
  std::string_view name;        // lower case: the record's column names, and, translated, in words
  std::string_view variable;    // the object variable the population script reads
  double maxValue;              // one individual's maximum; ten of them fill the graph's height
  core::Colour colour;          // the line's colour, in the graph and in the legend
  std::string_view colourName;  // that colour in words, for assistive tools
  std::string_view legend;      // the legend's caption
};

// Age (the time of birth, turned into an age), energy and speed, in column order.
inline constexpr std::array<SeriesInfo, 3> kSeries = {{
    {TAVREL_NOOP("sampling::Series", "Age"), TAVREL_NOOP("sampling::Series", "age"), "ov12", 200.0,
     core::kGreen, TAVREL_NOOP("sampling::Series", "Green"),
     TAVREL_NOOP("sampling::Series", "Total Age (Max 2000)")},
    {TAVREL_NOOP("sampling::Series", "Energy"), TAVREL_NOOP("sampling::Series", "energy"), "ov00",
     10000.0, core::kRed, TAVREL_NOOP("sampling::Series", "Red"),
     TAVREL_NOOP("sampling::Series", "Total Energy (Max 100000)")},
    {TAVREL_NOOP("sampling::Series", "Speed"), TAVREL_NOOP("sampling::Series", "speed"), "ov50",
     10.0, core::kYellow, TAVREL_NOOP("sampling::Series", "Yellow"),
     TAVREL_NOOP("sampling::Series", "TotalSpeed (Max 100)")},
}};

inline constexpr int kSeriesCount = static_cast<int>(kSeries.size());

}  // namespace sampling
