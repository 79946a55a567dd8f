#include "window/flex_grid_widget.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QPalette>
#include <QStaticText>

#include "window/twips.h"

namespace {

constexpr int kRowHeightTwips = 240;  // the grid's standard row height
const QColor kBeyondCells(0x80, 0x80, 0x80);
const QColor kGridLines(0xC0, 0xC0, 0xC0);

// Draws a cell as its background and one line of plain text, and nothing else: the grid
// rewrites its cells ten times a second, and the full item delegate lays every text out twice.
// The layout of each text is kept, so a text seen before is drawn without shaping it again.
class PlainCellDelegate final : public QAbstractItemDelegate {
 public:
  using QAbstractItemDelegate::QAbstractItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QVariant background = index.data(Qt::BackgroundRole);
    if (selected) {
      painter->fillRect(option.rect, option.palette.highlight());
    } else if (background.canConvert<QBrush>()) {
      painter->fillRect(option.rect, background.value<QBrush>());
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
      return;
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QStaticText& laidOut = LaidOut(text, option.font);
    const QSizeF size = laidOut.size();
    painter->drawStaticText(QPointF(option.rect.left() + kTextMargin,
                                    option.rect.top() + (option.rect.height() - size.height()) / 2),
                            laidOut);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return option.rect.size();
  }

 private:
  static constexpr int kTextMargin = 2;
  static constexpr qsizetype kKeptLayouts = 512;

  const QStaticText& LaidOut(const QString& text, const QFont& font) const {
    if (font != font_) {
      layouts_.clear();
      font_ = font;
    }
    auto found = layouts_.find(text);
    if (found == layouts_.end()) {
      if (layouts_.size() >= kKeptLayouts)
        layouts_.clear();
      QStaticText laidOut(text);
      laidOut.setTextFormat(Qt::PlainText);
      laidOut.prepare(QTransform(), font);
      found = layouts_.insert(text, laidOut);
    }
    return *found;
  }

  mutable QFont font_;
  mutable QHash<QString, QStaticText> layouts_;
};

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
