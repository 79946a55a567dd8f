#include "window/picture_box.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

namespace window {

namespace {

QSize DeviceSize(QSize logical, qreal ratio) {
  return QSize(static_cast<int>(std::ceil(logical.width() * ratio)),
               static_cast<int>(std::ceil(logical.height() * ratio)));
}

// Cuts the segment from (x1, y1) to (x2, y2) to the rectangle from (left, top) to (right,
// bottom) (Cohen-Sutherland). False when nothing of it lies inside or a coordinate is not
// finite. Done before rounding to pixels, so that coordinates far outside never reach the
// rasteriser. A cut end is put exactly on the edge, so that a line from far away still ends
// precisely there.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double left, double top,
                 double right, double bottom) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    return false;
  enum : int { kLeft = 1, kRight = 2, kAbove = 4, kBelow = 8 };
  const auto code = [&](double x, double y) {
    return (x < left    ? kLeft
            : x > right ? kRight
                        : 0) |
           (y < top      ? kAbove
            : y > bottom ? kBelow
                         : 0);
  };
  int code1 = code(x1, y1);
  int code2 = code(x2, y2);
  // Each round puts one end on an edge; rounding can cost a round more, never many.
  for (int round = 0; round < 8; ++round) {
    if ((code1 | code2) == 0)
      return true;
    if ((code1 & code2) != 0)
      return false;
    const bool first = code1 != 0;
    const int outside = first ? code1 : code2;
    double x = 0;
    double y = 0;
    if (outside & (kLeft | kRight)) {
      x = outside & kLeft ? left : right;
      y = y1 + (y2 - y1) * ((x - x1) / (x2 - x1));
    } else {
      y = outside & kAbove ? top : bottom;
      x = x1 + (x2 - x1) * ((y - y1) / (y2 - y1));
    }
    if (first) {
      x1 = x;
      y1 = y;
      code1 = code(x1, y1);
    } else {
      x2 = x;
      y2 = y;
      code2 = code(x2, y2);
    }
  }
  return false;
}

// A solid line one device pixel wide from (x1, y1) to (x2, y2), both ends included, written
// straight into the image (Bresenham). Pixels outside the image are skipped; the caller has cut
// the line to within a pixel of the image, so the loop is short.
//
// Not QPainter: the graph is some 300 segments of one or two pixels each, and QPainter's set-up
// of every cosmetic line (pen, clip, stroker) cost more than its pixels. Drawn this way a full
// redraw takes about 0.4 of the time QPainter needs for the same lines on the same image
// (bench/graph/redraw_bench.cpp), with the same end pixels and the same clipping.
void PlotLine(QImage& image, int x1, int y1, int x2, int y2, QRgb colour) {
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int stepX = x1 < x2 ? 1 : -1;
  const int stepY = y1 < y2 ? 1 : -1;
  const int width = image.width();
  const int height = image.height();
  QRgb* const pixels = reinterpret_cast<QRgb*>(image.bits());  // detaches once, not per pixel
  const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  int error = dx + dy;
  for (;;) {
    if (x1 >= 0 && x1 < width && y1 >= 0 && y1 < height)
      pixels[y1 * stride + x1] = colour;
    if (x1 == x2 && y1 == y2)
      return;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x1 += stepX;
    }
    if (twice <= dx) {
      error += dx;
      y1 += stepY;
    }
  }
}

// The same line antialiased through `painter` (open on the image, in device pixels), one device
// pixel wide, each end in the middle of its device pixel and the ends squared off half a pixel
// beyond, so that a level or upright line still covers exactly one row or column of pixels.
// Filled as that rectangle, which Qt covers by area: its own thin-line stroker spreads a
// slanted line of one pixel over two at half strength.
void PlotSmoothLine(QPainter& painter, int x1, int y1, int x2, int y2, QRgb colour) {
  const QPointF from(x1 + 0.5, y1 + 0.5);
  const QPointF to(x2 + 0.5, y2 + 0.5);
  const QPointF delta = to - from;
  const double length = std::hypot(delta.x(), delta.y());
  // Half a pixel along the line and across it; a line of no length is its one pixel.
  const QPointF along = length > 0 ? delta * (0.5 / length) : QPointF(0.5, 0);
  const QPointF across(-along.y(), along.x());
  const QPointF corners[] = {from - along + across, to + along + across, to + along - across,
                             from - along - across};
  painter.setBrush(QColor::fromRgb(colour));
  painter.drawConvexPolygon(corners, 4);
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Every pixel is painted in paintEvent, so nothing beneath needs to be painted first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  SyncImage();
}

PictureBox::~PictureBox() = default;

QPainter& PictureBox::SmoothPainter() {
  if (!smooth_) {
    smooth_ = std::make_unique<QPainter>(&image_);
    const qreal ratio = image_.devicePixelRatio();
    smooth_->scale(1 / ratio, 1 / ratio);  // device pixels, not logical ones
    smooth_->setRenderHint(QPainter::Antialiasing);
    smooth_->setPen(Qt::NoPen);
  }
  return *smooth_;
}

void PictureBox::EndSmoothPainter() {
  smooth_.reset();
}

float PictureBox::Width() const {
  return static_cast<float>(width() * kTwipsPerLogicalPixel);
}

float PictureBox::Height() const {
  return static_cast<float>(height() * kTwipsPerLogicalPixel);
}

void PictureBox::Clear() {
  ++clearCount_;
  BeginDrawing();
  EndSmoothPainter();
  image_.fill(Qt::black);
}

void PictureBox::Line(float x1, float y1, float x2, float y2, core::Colour colour) {
  BeginDrawing();
  const double scale = image_.devicePixelRatio() / kTwipsPerLogicalPixel;
  double ax = x1 * scale;
  double ay = y1 * scale;
  double bx = x2 * scale;
  double by = y2 * scale;
  // A pixel of margin all round keeps the cut ends off the image, so a line that leaves it
  // still runs to its edge.
  if (!ClipSegment(ax, ay, bx, by, -1, -1, image_.width() + 1, image_.height() + 1))
    return;
  // Each end is the device pixel that holds it.
  const int fromX = static_cast<int>(std::floor(ax));
  const int fromY = static_cast<int>(std::floor(ay));
  const int toX = static_cast<int>(std::floor(bx));
  const int toY = static_cast<int>(std::floor(by));
  const QRgb rgb = qRgb(core::RedOf(colour), core::GreenOf(colour), core::BlueOf(colour));
  if (image_.devicePixelRatio() > 1) {
    PlotSmoothLine(SmoothPainter(), fromX, fromY, toX, toY, rgb);
  } else {
    EndSmoothPainter();  // writes straight into the image
    PlotLine(image_, fromX, fromY, toX, toY, rgb);
  }
}

void PictureBox::MoveTo(float x, float y) {
  currentX_ = x;
  currentY_ = y;
}

void PictureBox::LineTo(float x, float y, core::Colour colour) {
  Line(currentX_, currentY_, x, y, colour);
  currentX_ = x;
  currentY_ = y;
}

QImage PictureBox::Snapshot() {
  EndSmoothPainter();
  return image_;
}

void PictureBox::ShowMarker(std::optional<float> x) {
  if (x == marker_)
    return;
  marker_ = x;
  update(contentsRect());
}

QPointF PictureBox::TwipsAt(QPointF position) const {
  const QPointF inside = position - QPointF(contentsRect().topLeft()) + QPointF(0.5, 0.5);
  return inside * kTwipsPerLogicalPixel;
}

QPointF PictureBox::PositionOf(QPointF twips) const {
  return QPointF(contentsRect().topLeft()) + twips / kTwipsPerLogicalPixel;
}

bool PictureBox::event(QEvent* event) {
  // This Qt tells a widget of its window's new screen only through this event.
  if (event->type() == QEvent::ScreenChangeInternal)
    SyncImage();
  return QFrame::event(event);
}

void PictureBox::paintEvent(QPaintEvent* event) {
  ++paintCount_;
  EndSmoothPainter();  // what a parent's paint has just drawn is in the image
  if (image_.devicePixelRatio() != devicePixelRatioF()) {
    // The ratio changed without a screen change event; catch up after this paint, which
    // shows the old picture scaled meanwhile.
    QMetaObject::invokeMethod(
        this, [this] { SyncImage(); }, Qt::QueuedConnection);
  }
  QPainter painter(this);
  const QRect inside = contentsRect();
  if (event->region().intersects(inside)) {
    painter.save();
    painter.setClipRect(inside);
    painter.fillRect(inside, Qt::black);  // shows only where the image falls short
    painter.drawImage(inside.topLeft(), image_);
    if (marker_) {
      // On the device pixel column that holds the marker's x, as a drawn line's end would be.
      const qreal ratio = image_.devicePixelRatio();
      const qreal column = std::floor(double{*marker_} * ratio / kTwipsPerLogicalPixel);
      painter.fillRect(
          QRectF(inside.left() + column / ratio, inside.top(), 1 / ratio, inside.height()),
          Qt::white);
    }
    painter.restore();
  }
  if (!inside.contains(event->rect())) {
    painter.setClipRegion(QRegion(rect()).subtracted(inside));
    painter.fillRect(rect(), palette().window());
    // Focus shows on the border, in the style's focus colour: the graph may draw up to every
    // edge of the inside, so a frame there would cover its lines.
    if (hasFocus())
      painter.fillRect(rect(), palette().highlight());
    else
      drawFrame(&painter);
  }
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  SyncImage();
}

void PictureBox::SyncImage() {
  EndSmoothPainter();
  const qreal ratio = devicePixelRatioF();
  const QSize size = DeviceSize(contentsRect().size(), ratio);
  if (image_.size() == size && image_.devicePixelRatio() == ratio)
    return;
  QImage next(size, QImage::Format_RGB32);
  next.setDevicePixelRatio(ratio);
  next.fill(Qt::black);
  const bool lost = !image_.isNull() && image_.devicePixelRatio() != ratio;
  if (!image_.isNull() && !lost) {
    QPainter copy(&next);
    copy.drawImage(QPointF(0, 0), image_);
  }
  image_ = std::move(next);
  update();
  if (lost && !redrawPending_) {
    redrawPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          redrawPending_ = false;
          emit redrawRequested();
        },
        Qt::QueuedConnection);
  }
}

void PictureBox::BeginDrawing() {
  if (flushPending_)
    return;
  SyncImage();
  flushPending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { Flush(); }, Qt::QueuedConnection);
}

void PictureBox::Flush() {
  EndSmoothPainter();
  flushPending_ = false;
  ++updateRequests_;
  update(contentsRect());
}

}  // namespace window
