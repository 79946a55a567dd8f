#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

#include "graph/graph_view.h"
#include "graph/sample_history.h"

namespace window {

class PictureBox;

// One sample read off the graph, in the series' words, its totals as the grid shows them
// (a blank total as "none"): "World time 1234: age 12, energy 41000, speed 37".
QString SampleReadout(const graph::SampleStamp& stamp);

// Reading the graph on Picture1. Hovering it shows a tooltip with the readout of the sample
// under the pointer. With the graph focused, Left and Right move a marker one sample, Home and
// End to the oldest and the newest on show (from no marker, Left and End start at the newest,
// Right and Home at the oldest); the readout of the marked sample is shown beside it, and
// `markerMoved` is called so that the window can begin the graph's description with it.
// Escape, or the focus leaving the graph, removes the marker.
class GraphReadout : public QObject {
 public:
  // The picture, the history and the view must outlive the readout, which is a child of the
  // picture.
  GraphReadout(PictureBox& picture, const graph::SampleHistory& history,
               const graph::GraphView& view, std::function<void()> markerMoved);

  // The readout of the marked sample, or empty while there is no marker.
  QString MarkerReadout() const;

  // After the history or the shown scale changed: the marker keeps its position, within the
  // samples now on show, and goes while there are none; a readout on show is brought up to date.
  void Follow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Handles a key of the marker; false for any other key.
  bool MoveMarker(int key);
  void RemoveMarker();
  // Shows the marker where its sample is drawn, or none.
  void ShowMarker();
  void ShowMarkerTip();
  // Shows `text` as a tooltip at `position` (picture coordinates).
  void ShowTip(QPoint position, const QString& text);
  void ShowPointerTip(QPoint position);

  PictureBox& picture_;
  const graph::SampleHistory& history_;
  const graph::GraphView& view_;
  std::function<void()> markerMoved_;
  std::optional<int> marker_;      // a position on show
  std::optional<QPoint> pointer_;  // where the pointer's tooltip was asked for
  QString tip_;                    // the readout last shown as a tooltip
};

}  // namespace window
