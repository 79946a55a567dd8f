// The grid widget on Qt's offscreen platform: a write repaints only a cell whose text changed,
// texts are shown as they were written, and the arrow keys choose cells in the reading rows.
#include <QEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "window/flex_grid_widget.h"

namespace {

using namespace window;

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      ++paints;
    return false;
  }
};

class FlexGridWidgetTest : public ::testing::Test {
 protected:
  FlexGridWidgetTest() {
    grid.setGeometry(0, 0, 185, 215);
    grid.installEventFilter(&counter);
    InitGrid(grid);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QTest::qWait(50);
  }

  FlexGridWidget grid;
  PaintCounter counter;
};

TEST_F(FlexGridWidgetTest, OnlyAChangedTextRepaints) {
  grid.TextMatrix(1, 0, "42");
  QTest::qWait(50);
  const int afterFirst = counter.paints;
  EXPECT_GT(afterFirst, 0);
  grid.TextMatrix(1, 0, "42");  // the same text again
  QTest::qWait(50);
  EXPECT_EQ(counter.paints, afterFirst);
  grid.TextMatrix(1, 0, "43");
  QTest::qWait(50);
  EXPECT_GT(counter.paints, afterFirst);
}

TEST_F(FlexGridWidgetTest, KeepsTextsAsWrittenAndIgnoresCellsThatDoNotExist) {
  grid.TextMatrix(12, 2, " <b>5</b> ");
  grid.TextMatrix(13, 0, "x");
  grid.TextMatrix(0, 3, "x");
  grid.TextMatrix(-1, 0, "x");
  EXPECT_EQ(grid.CellText(12, 2), " <b>5</b> ");
  EXPECT_EQ(grid.CellText(0, 0), "Age");
  EXPECT_EQ(grid.CellText(11, 1), "Total");
  EXPECT_EQ(grid.CellText(13, 0), "");
}

TEST_F(FlexGridWidgetTest, TheChosenCellIsDrawnInTheHighlightColour) {
  grid.setFocus();
  grid.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  QTest::keyClick(&grid, Qt::Key_Down);   // from row 1 to row 2
  QTest::keyClick(&grid, Qt::Key_Right);  // column 1
  QTest::qWait(50);
  const QImage shown = grid.grab().toImage();
  const QColor highlight = grid.palette().color(QPalette::Highlight);
  // Row r begins at the frame's inside plus r rows of 16 pixels; column 1 after one of 59.
  const QPoint insideChosen = grid.contentsRect().topLeft() + QPoint(59 + 30, 2 * 16 + 8);
  const QPoint insideOther = grid.contentsRect().topLeft() + QPoint(30, 1 * 16 + 8);
  EXPECT_EQ(shown.pixelColor(insideChosen * shown.devicePixelRatio()), highlight);
  EXPECT_NE(shown.pixelColor(insideOther * shown.devicePixelRatio()), highlight);
}

}  // namespace
