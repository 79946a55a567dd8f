#pragma once

#include <functional>
#include <utility>

#include "graph/graph_view.h"
#include "graph/sample_history.h"
#include "sampling/sample_sink.h"

namespace window {

// The graph as a sink: a start, or an engine that started again, empties both rings and draws
// the empty background; a sample is stored and the graph redrawn. `changed` is told after
// either, so that the graph's description follows what it shows.
class GraphSink final : public sampling::SampleSink {
 public:
  GraphSink(graph::SampleHistory& history, graph::GraphView& view, std::function<void()> changed)
      : history_(history), view_(view), changed_(std::move(changed)) {}

  void Switched(bool running) override {
    if (running)
      BeginAfresh();
  }
  void Restarted() override { BeginAfresh(); }
  void TakeSample(const sampling::Sample& sample) override {
    history_.StoreSample(sample.totals, sample.worldTime);
    view_.RedrawGraph();
    changed_();
  }

 private:
  void BeginAfresh() {
    history_.EmptyRings();
    changed_();
    view_.DrawBackground();
  }

  graph::SampleHistory& history_;
  graph::GraphView& view_;
  std::function<void()> changed_;
};

}  // namespace window
