#include "window/flex_grid_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <utility>

#include "window/flex_grid_accessible.h"
#include "window/twips.h"

namespace window {

namespace {

constexpr int kRowHeightTwips = 240;  // the grid's standard row height
constexpr int kDefaultColumnTwips = 960;
const QColor kBeyondCells(0x80, 0x80, 0x80);
const QColor kCellLines(0xC0, 0xC0, 0xC0);
const QColor kHeadingLines(0x00, 0x00, 0x00);

}  // namespace

FlexGridWidget::FlexGridWidget(QWidget* parent)
    : QFrame(parent), rowHeight_(TwipsToLogical(kRowHeightTwips)) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setFocusPolicy(Qt::StrongFocus);
  // Every pixel of the inside is painted, so nothing beneath needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  columnWidths_.fill(TwipsToLogical(kDefaultColumnTwips));
  InstallFlexGridAccessible();
}

void FlexGridWidget::TextMatrix(int row, int column, const std::string& text) {
  if (row < 0 || row >= kGridRows || column < 0 || column >= kGridColumns)
    return;
  QString next = QString::fromStdString(text);
  if (texts_[row][column] == next)
    return;  // an unchanged cell is not repainted
  texts_[row][column] = std::move(next);
  update(CellRect(row, column));
  AnnounceCellText(*this, row, column);
}

void FlexGridWidget::ColWidth(int column, int twips) {
  if (column < 0 || column >= kGridColumns)
    return;
  columnWidths_[column] = TwipsToLogical(twips);
  update();
}

QString FlexGridWidget::CellText(int row, int column) const {
  if (row < 0 || row >= kGridRows || column < 0 || column >= kGridColumns)
    return {};
  return texts_[row][column];
}

QRect FlexGridWidget::CellRect(int row, int column) const {
  int left = contentsRect().left();
  for (int c = 0; c < column; ++c)
    left += columnWidths_[c];
  return QRect(left, contentsRect().top() + row * rowHeight_, columnWidths_[column], rowHeight_);
}

void FlexGridWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRegion& dirty = event->region();
  const QRect inside = contentsRect();
  painter.save();
  painter.setClipRect(inside & event->rect());
  // The area beyond the cells: right of the last column and below the last row.
  const QRect last = CellRect(kGridRows - 1, kGridColumns - 1);
  const QRect right(last.right() + 1, inside.top(), inside.right() - last.right(), inside.height());
  const QRect below(inside.left(), last.bottom() + 1, inside.width(),
                    inside.bottom() - last.bottom());
  for (const QRect& beyond : {right, below}) {
    if (dirty.intersects(beyond))
      painter.fillRect(beyond, kBeyondCells);
  }
  for (int row = 0; row < kGridRows; ++row) {
    for (int column = 0; column < kGridColumns; ++column) {
      const QRect cell = CellRect(row, column);
      if (!dirty.intersects(cell))
        continue;
      if (row == 0) {
        QStyleOptionHeader section;
        section.initFrom(this);
        section.rect = cell;
        section.section = column;
        section.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_HeaderSection, &section, &painter, this);
        // Headings are written once, so they are laid out in full, kerning and all.
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(cell.adjusted(CellTextPainter::kTextMargin, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         texts_[row][column]);
      } else {
        const bool chosen = hasFocus() && row == currentRow_ && column == currentColumn_;
        painter.fillRect(cell, palette().brush(chosen ? QPalette::Highlight : QPalette::Base));
        text_.Draw(painter, cell, texts_[row][column], font(),
                   palette().color(chosen ? QPalette::HighlightedText : QPalette::Text));
      }
      // The lines right of and below the cell, one pixel wide, as fills: far cheaper than
      // stroking a line.
      const QColor& lines = row == 0 ? kHeadingLines : kCellLines;
      painter.fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), lines);
      painter.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), lines);
    }
  }
  painter.restore();
  if (!inside.contains(event->rect()))
    drawFrame(&painter);
}

void FlexGridWidget::Choose(int row, int column) {
  row = std::clamp(row, 1, kGridRows - 1);
  column = std::clamp(column, 0, kGridColumns - 1);
  if (row == currentRow_ && column == currentColumn_)
    return;
  update(CellRect(currentRow_, currentColumn_));
  const int oldRow = std::exchange(currentRow_, row);
  const int oldColumn = std::exchange(currentColumn_, column);
  update(CellRect(currentRow_, currentColumn_));
  AnnounceChosenCell(*this, oldRow, oldColumn);
}

void FlexGridWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  for (int row = 1; row < kGridRows; ++row) {
    for (int column = 0; column < kGridColumns; ++column) {
      if (CellRect(row, column).contains(at))
        Choose(row, column);
    }
  }
  QFrame::mousePressEvent(event);
}

void FlexGridWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      Choose(currentRow_ - 1, currentColumn_);
      break;
    case Qt::Key_Down:
      Choose(currentRow_ + 1, currentColumn_);
      break;
    case Qt::Key_Left:
      Choose(currentRow_, currentColumn_ - 1);
      break;
    case Qt::Key_Right:
      Choose(currentRow_, currentColumn_ + 1);
      break;
    default:
      QFrame::keyPressEvent(event);
  }
}

void FlexGridWidget::focusInEvent(QFocusEvent* event) {
  update(CellRect(currentRow_, currentColumn_));
  QFrame::focusInEvent(event);
  AnnounceFocusedCell(*this);
}

void FlexGridWidget::focusOutEvent(QFocusEvent* event) {
  update(CellRect(currentRow_, currentColumn_));
  QFrame::focusOutEvent(event);
}

}  // namespace window
