#pragma once

#include <string>

#include "sampling/population_table.h"

namespace window {

// The two operations of the grid control MSFlexGrid1 that the window uses. Rows and columns
// count from 0; row 0 is the heading row.
class FlexGrid {
 public:
  virtual ~FlexGrid() = default;
  // The cell shows exactly `text`, as plain text; the rest of the grid is unchanged.
  virtual void TextMatrix(int row, int column, const std::string& text) = 0;
  virtual void ColWidth(int column, int twips) = 0;
};

// A heading row, one row per individual, the "Total" row and the totals row.
inline constexpr int kGridRows = sampling::kReadingRows + 3;
// One column per series, as in the population table.
inline constexpr int kGridColumns = sampling::kReadingColumns;
inline constexpr int kGridColumnWidth = 892;  // twips

// The series' headings ("Age", "Energy", "Speed") in row 0, "Total" in every column of row 11,
// then the column widths.
void InitGrid(FlexGrid& grid);

// Writes all 33 reading and total cells, one write each, row by row: the ten individuals in
// rows 1 to 10 and the totals in row 12, whether or not a value changed.
void ShowReadings(FlexGrid& grid, const sampling::ReadingsTable& readings,
                  const sampling::TotalsRow& totals);

}  // namespace window
