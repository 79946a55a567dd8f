// The cost of one full redraw of the graph on Picture1's widget (background and three lines
// of 101 points, as after a sample once the ring is full), against the same lines drawn
// straight with QPainter on a QImage of the same size and device pixel ratio.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "graph/graph_view.h"
#include "graph/sample_history.h"
#include "tests/support/recording_surface.h"
#include "window/picture_box.h"

namespace {

using namespace window;

// A full short ring part way round, so that the grid is scrolled.
void FillHistory(graph::SampleHistory& history) {
  for (int n = 1; n <= 101 + 37; ++n) {
    history.StoreSample({sampling::CellValue::Number(1000 + 900 * std::sin(n * 0.1)),
                         sampling::CellValue::Number(50000 + 40000 * std::cos(n * 0.07)),
                         sampling::CellValue::Number(n % 90)},
                        n);
  }
}

struct DirectLine {
  QLineF line;
  core::Colour colour;
};

// The lines of one redraw in device pixels, mapped as the widget maps them.
std::vector<DirectLine> LinesOfOneRedraw(qreal ratio) {
  testsupport::RecordingSurface surface;
  graph::SampleHistory history;
  graph::GraphView view(history, surface);
  view.InitPlotArea();
  history.InitSeries(view.PlotHeight());
  view.ShowShortScale();
  FillHistory(history);
  view.RedrawGraph();
  const auto device = [ratio](float twips) { return std::floor(twips * ratio / 15) + 0.5; };
  std::vector<DirectLine> lines;
  for (const auto& op : surface.operations) {
    if (op.kind == testsupport::RecordingSurface::Kind::kLine ||
        op.kind == testsupport::RecordingSurface::Kind::kLineTo) {
      lines.push_back(
          {QLineF(device(op.x1), device(op.y1), device(op.x2), device(op.y2)), op.colour});
    }
  }
  return lines;
}

QPen PenOf(core::Colour colour) {
  QPen pen(QColor(core::RedOf(colour), core::GreenOf(colour), core::BlueOf(colour)), 1);
  pen.setCosmetic(true);
  return pen;
}

struct Widget {
  QWidget top;
  PictureBox* box = new PictureBox(&top);
  graph::SampleHistory history;
  graph::GraphView view{history, *box};

  Widget() {
    top.resize(201, 498);
    box->setGeometry(8, 232, 185, 113);
    top.show();
    QCoreApplication::processEvents();
    view.InitPlotArea();
    history.InitSeries(view.PlotHeight());
    view.ShowShortScale();
    FillHistory(history);
  }
};

Widget* widget = nullptr;

// The redraw of a tick, up to the widget's request for a repaint.
void WidgetRedraw(benchmark::State& state) {
  for (auto _ : state) {
    widget->view.RedrawGraph();
    QCoreApplication::sendPostedEvents(widget->box, QEvent::MetaCall);
  }
}

// The same, with the repaint that shows it.
void WidgetRedrawShown(benchmark::State& state) {
  for (auto _ : state) {
    widget->view.RedrawGraph();
    QCoreApplication::processEvents();
  }
}

// The same picture drawn straight: one painter, the lines already in device pixels.
struct Direct {
  QImage image;
  std::vector<DirectLine> lines;

  explicit Direct(const QImage& like)
      : image(like.size(), QImage::Format_RGB32), lines(LinesOfOneRedraw(like.devicePixelRatio())) {
    image.setDevicePixelRatio(like.devicePixelRatio());
  }

  void Draw() {
    const qreal ratio = image.devicePixelRatio();
    QPainter painter(&image);
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.fillRect(QRect(QPoint(0, 0), image.size()), Qt::black);
    core::Colour colour = ~core::Colour{0};
    for (const DirectLine& line : lines) {
      if (line.colour != colour) {
        colour = line.colour;
        painter.setPen(PenOf(colour));
      }
      painter.drawLine(line.line);
    }
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
};

void DirectQPainter(benchmark::State& state) {
  Direct direct(widget->box->Snapshot());
  for (auto _ : state)
    direct.Draw();
}

// Both in turn within each iteration, so that a change of machine load between benchmarks
// does not show up in their ratio.
void Alternating(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Direct direct(widget->box->Snapshot());
  Clock::duration widgetTime{};
  Clock::duration directTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    widget->view.RedrawGraph();
    QCoreApplication::sendPostedEvents(widget->box, QEvent::MetaCall);
    const Clock::time_point middle = Clock::now();
    direct.Draw();
    const Clock::time_point end = Clock::now();
    widgetTime += middle - start;
    directTime += end - middle;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["widget_us"] =
      std::chrono::duration<double, std::micro>(widgetTime).count() / iterations;
  state.counters["direct_us"] =
      std::chrono::duration<double, std::micro>(directTime).count() / iterations;
  state.counters["ratio"] = std::chrono::duration<double>(widgetTime).count() /
                            std::chrono::duration<double>(directTime).count();
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions, the median stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
        continue;
      if (run.run_name.function_name == "WidgetRedraw")
        widget_ = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "DirectQPainter")
        direct_ = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "Alternating" && run.counters.count("ratio") != 0)
        alternating_ = run.counters.at("ratio");
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (direct_ > 0)
      std::printf("widget redraw / direct QPainter = %.3f\n", widget_ / direct_);
    if (alternating_ > 0)
      std::printf("widget redraw / direct QPainter, alternating = %.3f\n", alternating_);
  }

 private:
  double widget_ = 0;
  double direct_ = 0;
  double alternating_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Widget shown;
  widget = &shown;
  std::printf("device pixel ratio %.2f, image %d x %d\n", shown.box->devicePixelRatioF(),
              shown.box->Snapshot().width(), shown.box->Snapshot().height());

  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("WidgetRedraw", WidgetRedraw)->MinTime(1.0);
  benchmark::RegisterBenchmark("DirectQPainter", DirectQPainter)->MinTime(1.0);
  benchmark::RegisterBenchmark("WidgetRedrawShown", WidgetRedrawShown)->MinTime(1.0);
  benchmark::RegisterBenchmark("Alternating", Alternating)->MinTime(2.0);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
