#pragma once

#include <QFrame>
#include <QString>
#include <array>

#include "window/cell_text_painter.h"
#include "window/readings_grid.h"

namespace window {

// MSFlexGrid1: 13 rows by 3 columns in a sunken frame, drawn by the widget itself. Row 0 is
// the heading row, drawn as header sections in the button colours with black lines; rows 1 to
// 12 are ordinary cells on the window background with light grey lines between them; the area
// beyond the last row and column is grey. Texts are plain text and cannot be edited. A cell
// can be chosen with the mouse or the arrow keys and is then drawn in the highlight colours
// while the grid has the focus; Tab moves on to the next control. Assistive tools see a table
// (window/flex_grid_accessible.h) and are told of every change of a text or of the chosen cell.
//
// Writing a cell repaints that cell alone, and only when its text changed.
class FlexGridWidget final : public QFrame, public FlexGrid {
  Q_OBJECT

 public:
  explicit FlexGridWidget(QWidget* parent = nullptr);

  void TextMatrix(int row, int column, const std::string& text) override;
  void ColWidth(int column, int twips) override;
  // What a cell shows, for tests and assistive tools (the program itself never reads the grid
  // back).
  QString CellText(int row, int column) const;
  // The chosen cell: row 1 to 12, column 0 to 2.
  int CurrentRow() const { return currentRow_; }
  int CurrentColumn() const { return currentColumn_; }
  // Where a cell lies, in the widget's coordinates.
  QRect CellRect(int row, int column) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Choose(int row, int column);

  std::array<std::array<QString, kGridColumns>, kGridRows> texts_;
  std::array<int, kGridColumns> columnWidths_{};  // logical pixels
  int rowHeight_;
  int currentRow_ = 1;
  int currentColumn_ = 0;
  CellTextPainter text_;
};

}  // namespace window
