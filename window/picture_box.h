#pragma once

#include <QFrame>
#include <QImage>
#include <QPointF>
#include <memory>
#include <optional>

#include "graph/drawing_surface.h"
#include "window/twips.h"

class QPainter;

namespace window {

// The picture box the graph is drawn on (Picture1): a sunken frame whose inside shows a
// backing image, black until drawn on.
//
// Drawing takes twips, 15 to a logical pixel, from the top-left of the inside of the border.
// It goes into the backing image at the device pixel ratio as lines one device pixel wide, each
// end point on the device pixel that contains it, and is cut off at the inside. At a ratio of 1
// the lines are plain pixel lines; above it they are antialiased, so that a slanted line keeps
// its shape on a dense screen instead of turning into steps. A burst of
// drawing asks for one repaint, at the end of the event-loop turn in which it happened;
// paintEvent only copies the image and draws the border. While the box has the keyboard focus,
// its border is drawn in the palette's highlight colour instead, as the focus frame. The widget
// paints opaquely, so its repaints never repaint the parent: a parent may draw on it from its own
// paintEvent.
//
// When the device pixel ratio changes (the window moved to another screen), the image is made
// again at the new ratio, empty, and redrawRequested() is emitted once, after the event.
class PictureBox : public QFrame, public graph::DrawingSurface {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);
  ~PictureBox() override;

  // The outer size, border included, in twips.
  float Width() const override;
  float Height() const override;

  void Clear() override;
  void Line(float x1, float y1, float x2, float y2, core::Colour colour) override;
  void MoveTo(float x, float y) override;
  void LineTo(float x, float y, core::Colour colour) override;

  // The picture as drawn so far, at the device pixel ratio: the inside of the border only.
  // The marker is not part of it.
  QImage Snapshot();

  // A thin white vertical line over the picture at `x` (twips, like the drawing), one device
  // pixel wide across the inside, or none. Shown by paintEvent only: the picture stays as drawn.
  void ShowMarker(std::optional<float> x);
  std::optional<float> Marker() const { return marker_; }

  // The drawing's coordinates, in twips, of the middle of the logical pixel at `position`
  // (widget coordinates), and the widget position of a point given in twips.
  QPointF TwipsAt(QPointF position) const;
  QPointF PositionOf(QPointF twips) const;

  // Paint events received, repaints asked for by drawing, and pictures begun afresh (Clear:
  // every redraw of the graph starts with one); for tests of idle behaviour.
  int PaintCount() const { return paintCount_; }
  int UpdateRequests() const { return updateRequests_; }
  int ClearCount() const { return clearCount_; }

 signals:
  // The picture was lost because the device pixel ratio changed; draw it again.
  void redrawRequested();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Makes the image match the inside and the device pixel ratio; keeps the picture when only
  // the size changed.
  void SyncImage();
  // Makes the image match before the first drawing of an event-loop turn, and asks for the one
  // repaint of that turn.
  void BeginDrawing();
  void Flush();
  // The painter of antialiased lines, open on the image from the first such line of a burst
  // until the image is next read, cleared, written pixel by pixel or replaced.
  QPainter& SmoothPainter();
  void EndSmoothPainter();

  QImage image_;
  std::unique_ptr<QPainter> smooth_;  // after image_, so that it ends first
  std::optional<float> marker_;
  bool flushPending_ = false;
  bool redrawPending_ = false;
  float currentX_ = 0;
  float currentY_ = 0;
  int paintCount_ = 0;
  int updateRequests_ = 0;
  int clearCount_ = 0;
};

}  // namespace window
