#include "window/flex_grid_widget.h"

#include <QHeaderView>
#include <QPalette>

#include "window/plain_cell_delegate.h"
#include "window/twips.h"

namespace {

constexpr int kRowHeightTwips = 240;  // the grid's standard row height
const QColor kBeyondCells(0x80, 0x80, 0x80);
const QColor kGridLines(0xC0, 0xC0, 0xC0);

}  // namespace

FlexGridWidget::FlexGridWidget(QWidget* parent)
    : QTableWidget(kGridRows - 1, kGridColumns, parent) {
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);  // else the font's height wins over ours
  verticalHeader()->setDefaultSectionSize(TwipsToLogical(kRowHeightTwips));
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setFixedHeight(TwipsToLogical(kRowHeightTwips));
  horizontalHeader()->setHighlightSections(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  setTabKeyNavigation(false);  // Tab moves on to the next control, not the next cell
  setCornerButtonEnabled(false);

  // Cells keep the window background; only the area beyond them shows the grey.
  // Cells keep the window background; the area beyond them shows grey, and the lines between
  // cells are light grey (the table takes its grid colour from the palette's Mid).
  const QColor cellBackground = palette().color(QPalette::Base);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, kBeyondCells);
  colours.setColor(QPalette::Mid, kGridLines);
  setPalette(colours);
  setItemDelegate(new PlainCellDelegate(this));
  for (int column = 0; column < kGridColumns; ++column) {
    setHorizontalHeaderItem(column, new QTableWidgetItem());
    for (int row = 0; row < kGridRows - 1; ++row) {
      auto* item = new QTableWidgetItem();
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      item->setBackground(cellBackground);
      setItem(row, column, item);
    }
  }
}

void FlexGridWidget::TextMatrix(int row, int column, const std::string& text) {
  QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(column) : item(row - 1, column);
  if (cell != nullptr)
    cell->setText(QString::fromStdString(text));  // no repaint when equal
}

void FlexGridWidget::ColWidth(int column, int twips) {
  setColumnWidth(column, TwipsToLogical(twips));
}

QString FlexGridWidget::CellText(int row, int column) const {
  const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(column) : item(row - 1, column);
  return cell != nullptr ? cell->text() : QString();
}
