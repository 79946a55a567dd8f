#pragma once

#include <QAbstractItemDelegate>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>

// Draws a grid cell as its background and one line of plain text, and nothing else. The grid
// rewrites its cells ten times a second and nearly every number in it changes each second, so
// texts are drawn from a cache of single characters (rendered once per font, colour and device
// pixel ratio) where every character of the text is printable ASCII, and from a cache of whole
// laid-out texts otherwise. Text is never read as markup.
class PlainCellDelegate final : public QAbstractItemDelegate {
 public:
  using QAbstractItemDelegate::QAbstractItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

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

  // Draws ASCII text from single-character images; false when the text has other characters.
  bool DrawFromGlyphs(QPainter* painter, const QRect& rect, const QString& text, const QFont& font,
                      const QColor& colour) const;
  void DrawLaidOut(QPainter* painter, const QRect& rect, const QString& text, const QFont& font,
                   const QColor& colour) const;
  Glyphs& GlyphsFor(const QFont& font, const QColor& colour, qreal ratio) const;

  mutable Glyphs glyphs_[2];  // ordinary and selected text colours
  mutable int nextSlot_ = 0;
  mutable QFont layoutFont_;
  mutable QHash<QString, QStaticText> layouts_;
};
