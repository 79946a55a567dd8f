#include "window/flex_grid_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <array>

#include "window/cell_text_painter.h"
#include "window/flex_grid_widget.h"

namespace window {

namespace {

constexpr int kCellCount = kGridRows * kGridColumns;

int ChildIndex(int row, int column) {
  return row * kGridColumns + column;
}

// One cell of the grid: a heading (row 0) or an ordinary cell. It holds no text of its own and
// reads the grid each time it is asked, so it never shows an old text.
class CellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  CellAccessible(FlexGridWidget* grid, int row, int column)
      : grid_(grid), row_(row), column_(column) {}

  bool isValid() const override { return grid_ != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(grid_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (!grid_ || t != QAccessible::Name)
      return {};
    return DrawnCellText(grid_->CellText(row_, column_));
  }
  void setText(QAccessible::Text, const QString&) override {}  // the cells cannot be edited

  QRect rect() const override {
    if (!grid_)
      return {};
    const QRect cell = grid_->CellRect(row_, column_);
    return QRect(grid_->mapToGlobal(cell.topLeft()), cell.size());
  }
  QAccessible::Role role() const override {
    return row_ == 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!grid_) {
      state.invalid = true;
      return state;
    }
    state.readOnly = true;
    if (!grid_->isVisible())
      state.invisible = true;
    if (row_ != 0) {
      state.focusable = true;
      state.selectable = true;
      state.selected = isSelected();
      state.focused = state.selected && grid_->hasFocus();
    }
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
  }

  bool isSelected() const override {
    return grid_ && grid_->CurrentRow() == row_ && grid_->CurrentColumn() == column_;
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QAccessibleInterface* grid = parent();
    if (row_ == 0 || grid == nullptr)
      return {};
    return {grid->child(ChildIndex(0, column_))};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_ == 0 ? 0 : row_ - 1; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QPointer<FlexGridWidget> grid_;
  int row_;
  int column_;
};

class GridAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridAccessible(FlexGridWidget* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
  ~GridAccessible() override {
    for (QAccessible::Id id : cells_) {
      if (id != 0)
        QAccessible::deleteAccessibleInterface(id);
    }
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface)
      return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  int childCount() const override { return kCellCount; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= kCellCount)
      return nullptr;
    // Made on first use and registered, so that a cell keeps one identity for the bridge.
    QAccessible::Id& id = cells_[index];
    if (id == 0) {
      id = QAccessible::registerAccessibleInterface(
          new CellAccessible(Grid(), index / kGridColumns, index % kGridColumns));
    }
    return QAccessible::accessibleInterface(id);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int index = 0; index < kCellCount; ++index) {
      if (cells_[index] != 0 && QAccessible::accessibleInterface(cells_[index]) == child)
        return index;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = Grid()->mapFromGlobal(QPoint(x, y));
    for (int row = 0; row < kGridRows; ++row) {
      for (int column = 0; column < kGridColumns; ++column) {
        if (Grid()->CellRect(row, column).contains(at))
          return child(ChildIndex(row, column));
      }
    }
    return nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    if (!Grid()->hasFocus())
      return nullptr;
    return child(ChildIndex(Grid()->CurrentRow(), Grid()->CurrentColumn()));
  }

  // The table below the heading row.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
      return nullptr;
    return child(ChildIndex(row + 1, column));
  }
  int selectedCellCount() const override { return 1; }
  QList<QAccessibleInterface*> selectedCells() const override {
    return {child(ChildIndex(Grid()->CurrentRow(), Grid()->CurrentColumn()))};
  }
  QString columnDescription(int column) const override {
    if (column < 0 || column >= columnCount())
      return {};
    return DrawnCellText(Grid()->CellText(0, column));
  }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override { return kGridColumns; }
  int rowCount() const override { return kGridRows - 1; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  // One cell is chosen at a time; whole rows and columns are never selected.
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}  // the size never changes

 private:
  FlexGridWidget* Grid() const { return static_cast<FlexGridWidget*>(widget()); }

  mutable std::array<QAccessible::Id, kCellCount> cells_{};
};

QAccessibleInterface* GridFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(FlexGridWidget::staticMetaObject.className()) &&
      object != nullptr && object->isWidgetType())
    return new GridAccessible(static_cast<FlexGridWidget*>(object));
  return nullptr;
}

void Announce(FlexGridWidget& grid, int row, int column, QAccessible::Event type) {
  QAccessibleEvent event(&grid, type);
  event.setChild(ChildIndex(row, column));
  QAccessible::updateAccessibility(&event);
}

}  // namespace

void InstallFlexGridAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(GridFactory);
    return true;
  }();
  (void)installed;
}

void AnnounceCellText(FlexGridWidget& grid, int row, int column) {
  if (QAccessible::isActive())
    Announce(grid, row, column, QAccessible::NameChanged);
}

void AnnounceChosenCell(FlexGridWidget& grid, int oldRow, int oldColumn) {
  if (!QAccessible::isActive())
    return;
  // The bridge reads each cell's selected state afresh for a Selection event.
  Announce(grid, oldRow, oldColumn, QAccessible::Selection);
  Announce(grid, grid.CurrentRow(), grid.CurrentColumn(), QAccessible::Selection);
  if (grid.hasFocus())
    Announce(grid, grid.CurrentRow(), grid.CurrentColumn(), QAccessible::Focus);
}

void AnnounceFocusedCell(FlexGridWidget& grid) {
  if (!QAccessible::isActive())
    return;
  // Qt announces the widget itself once its focus-in event has been handled; the cell follows.
  QMetaObject::invokeMethod(
      &grid,
      [&grid] {
        if (grid.hasFocus())
          Announce(grid, grid.CurrentRow(), grid.CurrentColumn(), QAccessible::Focus);
      },
      Qt::QueuedConnection);
}

}  // namespace window
