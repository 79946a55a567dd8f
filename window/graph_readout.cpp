#include "window/graph_readout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>
#include <string>
#include <utility>

#include "graph/sample_under.h"
#include "sampling/series.h"
#include "window/picture_box.h"
#include "window/translations.h"

namespace window {

namespace {

// The texts of this file, translated under one context.
struct ReadoutText {
  Q_DECLARE_TR_FUNCTIONS(window::GraphReadout)
};

}  // namespace

QString SampleReadout(const graph::SampleStamp& stamp) {
  QStringList totals;
  for (int series = 0; series < graph::kSeriesCount; ++series) {
    const std::string total = stamp.Totals[series].DisplayText();
    totals << ReadoutText::tr("%1 %2").arg(
        SeriesText(sampling::kSeries[series].name),
        total.empty() ? ReadoutText::tr("none") : QString::fromStdString(total));
  }
  return ReadoutText::tr("World time %1: %2")
      .arg(QString::number(stamp.WorldTime), totals.join(QStringLiteral(", ")));
}

GraphReadout::GraphReadout(PictureBox& picture, const graph::SampleHistory& history,
                           const graph::GraphView& view, std::function<void()> markerMoved)
    : QObject(&picture),
      picture_(picture),
      history_(history),
      view_(view),
      markerMoved_(std::move(markerMoved)) {
  picture_.installEventFilter(this);
  picture_.setMouseTracking(true);  // so that a tooltip on show follows the pointer
}

QString GraphReadout::MarkerReadout() const {
  if (!marker_)
    return {};
  const std::optional<graph::SampleOnShow> sample = graph::SampleAt(history_, view_, *marker_);
  if (!sample)
    return {};
  return SampleReadout(history_.Stamp(view_.ScaleIndex(), sample->slot));
}

void GraphReadout::Follow() {
  if (marker_) {
    const std::optional<graph::SampleOnShow> sample = graph::SampleAt(history_, view_, *marker_);
    marker_ = sample ? std::optional<int>(sample->position) : std::nullopt;
  }
  ShowMarker();
  if (!QToolTip::isVisible() || QToolTip::text() != tip_)
    return;
  if (marker_ && picture_.hasFocus())
    ShowMarkerTip();
  else if (pointer_)
    ShowPointerTip(*pointer_);
}

bool GraphReadout::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &picture_)
    return false;
  switch (event->type()) {
    case QEvent::ToolTip:
      ShowPointerTip(static_cast<QHelpEvent*>(event)->pos());
      return true;
    case QEvent::MouseMove:
      if (pointer_ && QToolTip::isVisible() && QToolTip::text() == tip_)
        ShowPointerTip(static_cast<QMouseEvent*>(event)->position().toPoint());
      return false;
    case QEvent::Leave:
      pointer_.reset();
      return false;
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
      return MoveMarker(key->key());
    }
    case QEvent::FocusOut:
      RemoveMarker();
      return false;
    default:
      return false;
  }
}

bool GraphReadout::MoveMarker(int key) {
  const int count = graph::SamplesOnShow(history_, view_);
  int position = 0;
  switch (key) {
    case Qt::Key_Left:
      position = marker_ ? *marker_ - 1 : count - 1;
      break;
    case Qt::Key_Right:
      position = marker_ ? *marker_ + 1 : 0;
      break;
    case Qt::Key_Home:
      position = 0;
      break;
    case Qt::Key_End:
      position = count - 1;
      break;
    case Qt::Key_Escape:
      if (!marker_)
        return false;
      RemoveMarker();
      return true;
    default:
      return false;
  }
  const std::optional<graph::SampleOnShow> sample = graph::SampleAt(history_, view_, position);
  if (!sample)
    return true;  // nothing on show to mark
  marker_ = sample->position;
  ShowMarker();
  markerMoved_();
  ShowMarkerTip();
  return true;
}

void GraphReadout::RemoveMarker() {
  if (!marker_)
    return;
  marker_.reset();
  ShowMarker();
  if (QToolTip::isVisible() && QToolTip::text() == tip_)
    QToolTip::hideText();
  markerMoved_();
}

void GraphReadout::ShowMarker() {
  std::optional<float> x;
  if (marker_)
    x = view_.StepX() * static_cast<float>(*marker_);
  picture_.ShowMarker(x);
}

void GraphReadout::ShowMarkerTip() {
  if (!picture_.Marker())
    return;
  // Beside the marker, halfway down the picture.
  QPoint position = picture_.PositionOf(QPointF(*picture_.Marker(), 0)).toPoint();
  position.setY(picture_.height() / 2);
  ShowTip(position, MarkerReadout());
}

void GraphReadout::ShowTip(QPoint position, const QString& text) {
  // Shown as written: a text that the tooltip would take for markup goes as rich text that
  // shows it plainly (it then wraps); any other as it is, on one line.
  tip_ = Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
  QToolTip::showText(picture_.mapToGlobal(position), tip_, &picture_);
}

void GraphReadout::ShowPointerTip(QPoint position) {
  const std::optional<graph::SampleOnShow> sample =
      graph::SampleUnder(history_, view_, static_cast<float>(picture_.TwipsAt(position).x()));
  if (!sample) {
    pointer_.reset();
    QToolTip::hideText();
    return;
  }
  pointer_ = position;
  ShowTip(position, SampleReadout(history_.Stamp(view_.ScaleIndex(), sample->slot)));
}

}  // namespace window
