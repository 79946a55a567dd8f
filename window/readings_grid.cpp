#include "window/readings_grid.h"

#include <QCoreApplication>

#include "window/translations.h"

namespace window {

namespace {

constexpr int kTotalHeadingRow = sampling::kReadingRows + 1;
constexpr int kTotalsRow = sampling::kReadingRows + 2;

}  // namespace

void InitGrid(FlexGrid& grid) {
  for (int column = 0; column < kGridColumns; ++column)
    grid.TextMatrix(0, column, SeriesText(sampling::kSeries[column].heading).toStdString());
  for (int column = 0; column < kGridColumns; ++column) {
    grid.TextMatrix(kTotalHeadingRow, column,
                    QCoreApplication::translate("window::ReadingsGrid", "Total").toStdString());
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

}  // namespace window
