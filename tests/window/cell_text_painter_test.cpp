// Cell texts on Qt's offscreen platform: control characters in an engine's field show as
// visible symbols, and whatever a cell's text is, it is drawn inside the cell only.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include "window/cell_text_painter.h"

namespace {

using namespace window;

struct StandInCase {
  const char* what;
  QString text;
  QString shown;
};

TEST(DrawnCellText, ControlCharactersAndLineBreaksStandAsVisibleSymbols) {
  const StandInCase rows[] = {
      {"plain", "1234", "1234"},
      {"empty", "", ""},
      {"tab", "\t7", QString(QChar(0x2409)) + "7"},
      {"line break", "7\n8", "7" + QString(QChar(0x240A)) + "8"},
      {"carriage return and nul", QString("a\rb") + QChar(0) + "c",
       "a" + QString(QChar(0x240D)) + "b" + QChar(0x2400) + "c"},
      {"delete", "x\x7F", "x" + QString(QChar(0x2421))},
      {"C1 control", "x" + QString(QChar(0x85)), "x" + QString(QChar(0x2424))},
      {"line separator", "x" + QString(QChar(0x2028)) + "y", "x" + QString(QChar(0x2424)) + "y"},
      {"letters beyond ASCII stay", QString::fromUtf8("\xC3\xA9t\xC3\xA9"),
       QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
  };
  for (const StandInCase& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(DrawnCellText(row.text), row.shown);
  }
}

// The bounding box of the dark pixels of `text` drawn in a cell amid a larger white image.
QRect InkOf(CellTextPainter& painter, const QString& text, const QRect& cell) {
  QImage image(200, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter onImage(&image);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    painter.Draw(onImage, cell, text, font, Qt::black);
  }
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 128)
        ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST(CellTextPainter, EveryTextIsDrawnInsideItsCellAndNothingIsHidden) {
  const QRect cell(40, 20, 59, 16);
  CellTextPainter painter;
  const QRect seven = InkOf(painter, "7", cell);
  ASSERT_FALSE(seven.isNull());
  const QString texts[] = {"\t7",
                           "7\n8",
                           "7\r\n",
                           "a\x01"
                           "b",
                           "12345678901234567890",
                           QString::fromUtf8("\xC3\xA9\t\xC3\xA9"),
                           "<b>7</b>"};
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    const QRect ink = InkOf(painter, text, cell);
    ASSERT_FALSE(ink.isNull()) << "nothing of the text can be seen";
    EXPECT_TRUE(cell.contains(ink)) << "drawn outside the cell";
    EXPECT_GT(ink.width(), seven.width()) << "part of the text is not shown";
  }
}

}  // namespace
