#include "window/cell_text_painter.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QString>
#include <cmath>

namespace window {

namespace {

constexpr qsizetype kKeptLayouts = 512;

bool Printable(char16_t c) {
  return c >= 0x20 && c < 0x7F;
}

// The visible symbol for a character that would not show in one line of text, or 0.
char16_t StandIn(char16_t c) {
  if (c < 0x20)
    return static_cast<char16_t>(0x2400 + c);  // SYMBOL FOR NULL ... SYMBOL FOR UNIT SEPARATOR
  if (c == 0x7F)
    return 0x2421;  // SYMBOL FOR DELETE
  if ((c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029)
    return 0x2424;  // SYMBOL FOR NEWLINE: C1 controls and the Unicode line breaks
  return 0;
}

}  // namespace

QString DrawnCellText(const QString& text) {
  qsizetype first = 0;
  while (first < text.size() && StandIn(text[first].unicode()) == 0)
    ++first;
  if (first == text.size())
    return text;  // shared, not copied: nearly every cell has nothing to stand in for
  QString shown = text;
  for (qsizetype i = first; i < shown.size(); ++i) {
    if (const char16_t standIn = StandIn(shown[i].unicode()))
      shown[i] = QChar(standIn);
  }
  return shown;
}

void CellTextPainter::Draw(QPainter& painter, const QRect& cell, const QString& text,
                           const QFont& font, const QColor& colour) {
  if (text.isEmpty())
    return;
  painter.save();
  painter.setClipRect(cell);
  // Printable ASCII needs no stand-ins; anything else is drawn as the cell shows it.
  if (!DrawFromGlyphs(painter, cell, text, font, colour))
    DrawLaidOut(painter, cell, DrawnCellText(text), font, colour);
  painter.restore();
}

bool CellTextPainter::DrawFromGlyphs(QPainter& painter, const QRect& rect, const QString& text,
                                     const QFont& font, const QColor& colour) {
  for (QChar c : text) {
    if (!Printable(c.unicode()))
      return false;
  }
  const qreal ratio = painter.device()->devicePixelRatioF();
  Glyphs& glyphs = GlyphsFor(font, colour, ratio);
  const qreal top = rect.top() + std::floor((rect.height() - glyphs.height) / 2);
  qreal x = rect.left() + CellTextPainter::kTextMargin;
  for (QChar c : text) {
    const char16_t code = c.unicode();
    QImage& image = glyphs.images[code];
    if (image.isNull()) {
      // One character on a transparent image, drawn as the painter would draw it in text.
      const QSizeF size(std::ceil(glyphs.advances[code]) + 2, glyphs.height);
      image = QImage((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::transparent);
      QPainter glyph(&image);
      glyph.setFont(font);
      glyph.setPen(colour);
      glyph.drawText(QPointF(1, glyphs.ascent), QString(c));
    }
    // Whole device pixels, so the glyph is copied rather than resampled.
    painter.drawImage(QPointF(std::round((x - 1) * ratio) / ratio, top), image);
    x += glyphs.advances[code];
    if (x > rect.right())
      break;
  }
  return true;
}

void CellTextPainter::DrawLaidOut(QPainter& painter, const QRect& rect, const QString& text,
                                  const QFont& font, const QColor& colour) {
  if (font != layoutFont_) {
    layouts_.clear();
    layoutFont_ = font;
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
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawStaticText(QPointF(rect.left() + CellTextPainter::kTextMargin,
                                 rect.top() + (rect.height() - found->size().height()) / 2),
                         *found);
}

CellTextPainter::Glyphs& CellTextPainter::GlyphsFor(const QFont& font, const QColor& colour,
                                                    qreal ratio) {
  for (Glyphs& glyphs : glyphs_) {
    if (glyphs.ratio == ratio && glyphs.colour == colour && glyphs.font == font)
      return glyphs;
  }
  // Two colours are in use at a time (ordinary and selected); the older set makes way.
  Glyphs& glyphs = glyphs_[nextSlot_];
  nextSlot_ = 1 - nextSlot_;
  glyphs = Glyphs{};
  glyphs.font = font;
  glyphs.colour = colour;
  glyphs.ratio = ratio;
  const QFontMetricsF metrics(font);
  glyphs.ascent = metrics.ascent();
  glyphs.height = std::ceil(metrics.height());
  for (char16_t code = 0x20; code < 0x7F; ++code)
    glyphs.advances[code] = metrics.horizontalAdvance(QChar(code));
  return glyphs;
}

}  // namespace window
