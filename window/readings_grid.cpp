#include "window/readings_grid.h"

namespace {

constexpr int kTotalHeadingRow = 11;
constexpr int kTotalsRow = 12;

}  // namespace

void InitGrid(FlexGrid& grid) {
  grid.TextMatrix(0, 0, "Age");
  grid.TextMatrix(0, 1, "Energy");
  grid.TextMatrix(0, 2, "Speed");
  for (int column = 0; column < kGridColumns; ++column) {
    grid.TextMatrix(kTotalHeadingRow, column, "Total");
  }
  for (int column = 0; column < kGridColumns; ++column)
    grid.ColWidth(column, kGridColumnWidth);
}

void ShowReadings(FlexGrid& grid, const sampling::ReadingsTable& readings,
                  const sampling::TotalsRow& totals) {
  for (int i = 0; i < sampling::kReadingRows; ++i) {
    for (int j = 0; j < kGridColumns; ++j)
      grid.TextMatrix(i + 1, j, readings[i][j].DisplayText());
  }
  for (int j = 0; j < kGridColumns; ++j)
    grid.TextMatrix(kTotalsRow, j, totals[j].DisplayText());
}
