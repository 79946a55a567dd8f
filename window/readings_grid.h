#pragma once

#include <string>

#include "sampling/population_table.h"

// The two operations of the grid control MSFlexGrid1 that the window uses. Rows and columns
// count from 0; row 0 is the heading row.
class FlexGrid {
 public:
  virtual ~FlexGrid() = default;
  // The cell shows exactly `text`, as plain text; the rest of the grid is unchanged.
  virtual void TextMatrix(int row, int column, const std::string& text) = 0;
  virtual void ColWidth(int column, int twips) = 0;
};

inline constexpr int kGridRows = 13;
inline constexpr int kGridColumns = 3;
inline constexpr int kGridColumnWidth = 892;  // twips

// Headings "Age", "Energy", "Speed" in row 0, "Total" three times in row 11, column widths.
void InitGrid(FlexGrid& grid);

// Writes all 33 reading and total cells, one write each, row by row: the ten individuals in
// rows 1 to 10 and the totals in row 12, whether or not a value changed.
void ShowReadings(FlexGrid& grid, const sampling::ReadingsTable& readings,
                  const sampling::TotalsRow& totals);
