#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>

class QPainter;
class QRect;
class QString;

namespace window {

// The text a cell shows for `text`: each control character (C0, DEL, C1) and each line or
// paragraph separator stands as a visible symbol (U+2400 to U+2421, U+2424), so that a tab or a
// line break in an engine's field can neither move the rest of the text out of the cell nor
// hide it. Any other text is shown as it is. It is also what assistive tools are told a cell
// holds, in full (the cell may cut it off).
QString DrawnCellText(const QString& text);

// Draws one line of plain text in a cell, left-aligned and centred vertically, cut off at the
// cell. The grid rewrites its cells ten times a second and nearly every number in it changes
// each second, so a text of printable ASCII is drawn from images of single characters,
// rendered once per font, colour and device pixel ratio; any other text from a cache of whole
// laid-out texts. Text is never read as markup, and it is drawn as DrawnCellText gives it.
class CellTextPainter {
 public:
  static constexpr int kTextMargin = 2;  // logical pixels left of the text

  void Draw(QPainter& painter, const QRect& cell, const QString& text, const QFont& font,
            const QColor& colour);

 private:
  struct Glyphs {
    QFont font;
    QColor colour;
    qreal ratio = 0;
    qreal ascent = 0;
    qreal height = 0;
    QImage images[128];   // printable ASCII; null until first needed
    qreal advances[128];  // in logical pixels
  };

  // False when the text has characters other than printable ASCII.
  bool DrawFromGlyphs(QPainter& painter, const QRect& cell, const QString& text, const QFont& font,
                      const QColor& colour);
  void DrawLaidOut(QPainter& painter, const QRect& cell, const QString& text, const QFont& font,
                   const QColor& colour);
  Glyphs& GlyphsFor(const QFont& font, const QColor& colour, qreal ratio);

  Glyphs glyphs_[2];  // ordinary and selected text colours
  int nextSlot_ = 0;
  QFont layoutFont_;
  QHash<QString, QStaticText> layouts_;
};

}  // namespace window
