#pragma once

#include <array>
#include <string_view>

#include "core/colour.h"

namespace sampling {

// One series of readings: a column of the population table, of the grid and of the record,
// and a line of the graph with its legend. Everything that differs between the series is here,
// declared once; the population script, the column counts, the headings, the graph's maxima
// and colours and the legend are all derived from kSeries.
struct SeriesInfo {
  std::string_view heading;     // the grid's column heading
  std::string_view name;        // lower case, for the record's column names and descriptions
  std::string_view variable;    // the object variable the population script reads
  double maxValue;              // one individual's maximum; ten of them fill the graph's height
  core::Colour colour;          // the line's colour, in the graph and in the legend
  std::string_view colourName;  // that colour in words, for assistive tools
  std::string_view legend;      // the legend's caption
};

// Age (the time of birth, turned into an age), energy and speed, in column order.
inline constexpr std::array<SeriesInfo, 3> kSeries = {{
    {"Age", "age", "ov12", 200.0, core::kGreen, "Green", "Total Age (Max 2000)"},
    {"Energy", "energy", "ov00", 10000.0, core::kRed, "Red", "Total Energy (Max 100000)"},
    {"Speed", "speed", "ov50", 10.0, core::kYellow, "Yellow", "TotalSpeed (Max 100)"},
}};

inline constexpr int kSeriesCount = static_cast<int>(kSeries.size());

}  // namespace sampling
