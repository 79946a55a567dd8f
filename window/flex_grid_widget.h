#pragma once

#include <QTableWidget>

#include "window/readings_grid.h"

// MSFlexGrid1: 13 rows by 3 columns, with row 0 as the heading row. The heading row is the
// table's own header, so it is drawn in the button colours and never scrolls; rows 1 to 12 are
// ordinary cells, read-only. The area beyond the last row and column is grey. Texts are
// always plain text.
class FlexGridWidget final : public QTableWidget, public FlexGrid {
  Q_OBJECT

 public:
  explicit FlexGridWidget(QWidget* parent = nullptr);

  void TextMatrix(int row, int column, const std::string& text) override;
  void ColWidth(int column, int twips) override;
  // What a cell shows, for tests (the program itself never reads the grid back).
  QString CellText(int row, int column) const;
};
