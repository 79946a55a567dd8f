#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "graph/graph_view.h"
#include "graph/sample_history.h"
#include "window/picture_box.h"

namespace {

using namespace window;

// The window's layout in pixels: a client area of 3015 x 7470 twips, Picture1 at (120, 3480)
// measuring 2775 x 1695.
constexpr QSize kClientSize(201, 498);
constexpr QRect kPictureGeometry(8, 232, 185, 113);

// A parent that draws on the picture box from its own paintEvent, as the main window does.
class PaintingParent : public QWidget {
 public:
  std::function<void()> onPaint;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    if (onPaint)
      onPaint();
  }
};

class PictureBoxTest : public ::testing::Test {
 protected:
  PictureBoxTest() {
    top.resize(kClientSize);
    box = new PictureBox(&top);
    box->setGeometry(kPictureGeometry);
    top.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
    ratio = box->devicePixelRatioF();
  }

  // Lets every pending event, repaints included, run.
  static void Settle() { QTest::qWait(100); }

  // The widget as it is shown, at the device pixel ratio.
  QImage Rendered() { return box->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  // Device pixel (x, y) of the inside of the border in a rendered picture.
  QRgb Inside(const QImage& rendered, int x, int y) const {
    const QPoint origin = box->contentsRect().topLeft() * ratio;
    return rendered.pixel(origin.x() + x, origin.y() + y);
  }

  // The device pixel that holds a coordinate in twips.
  int Device(float twips) const { return static_cast<int>(std::floor(twips / 15 * ratio)); }

  PaintingParent top;
  PictureBox* box = nullptr;
  qreal ratio = 1;
};

TEST_F(PictureBoxTest, RunsAtTheConfiguredRatio) {
  EXPECT_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
  const QImage picture = box->Snapshot();
  EXPECT_EQ(picture.devicePixelRatio(), ratio);
  EXPECT_EQ(picture.size(), box->contentsRect().size() * ratio);
}

TEST_F(PictureBoxTest, ReportsItsOuterSizeInTwips) {
  EXPECT_EQ(box->Width(), 2775.0f);
  EXPECT_EQ(box->Height(), 1695.0f);
  graph::SampleHistory history;
  graph::GraphView view(history, *box);
  view.InitPlotArea();
  EXPECT_EQ(view.PlotWidth(), 2675.0f);
  EXPECT_EQ(view.PlotHeight(), 1595.0f);
}

// How much of `colour` a pixel drawn over black shows: 0 none, 1 all of it; -1 when the pixel
// is not that colour at some strength (another hue).
double StrengthOf(QRgb pixel, QRgb colour) {
  const int most = std::max({qRed(colour), qGreen(colour), qBlue(colour)});
  const double strength = double(std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)})) / most;
  const int shown[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
  const int full[] = {qRed(colour), qGreen(colour), qBlue(colour)};
  for (int i = 0; i < 3; ++i) {
    if (std::abs(shown[i] - strength * full[i]) > 2)
      return -1;
  }
  return strength;
}

// Each line lands on the device pixels that hold its ends and between them, in its colour,
// with one-pixel width, as it is shown inside the border. Above a ratio of 1 a slanted line is
// antialiased: the pixels on its path nearly full, the ones beside it a faint edge, never a
// second line; level and upright lines stay exact at every ratio.
TEST_F(PictureBoxTest, KnownLinesLandOnTheirDevicePixels) {
  struct Row {
    const char* name;
    float x1, y1, x2, y2;
    core::Colour colour;
    QRgb shown;
  };
  const Row rows[] = {
      {"horizontal", 0, 150, 1500, 150, core::kRed, qRgb(255, 0, 0)},
      {"vertical grid line", 80.25f, 0, 80.25f, 1595, core::kGrey, qRgb(128, 128, 128)},
      {"diagonal", 300, 300, 1200, 1200, core::kYellow, qRgb(255, 255, 0)},
      {"backwards", 2400, 450, 1800, 450, core::kGreen, qRgb(0, 255, 0)},
      {"steep and backwards", 1500, 100, 1200, 1400, core::kGreen, qRgb(0, 255, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    box->Clear();
    box->Line(row.x1, row.y1, row.x2, row.y2, row.colour);
    Settle();
    const QImage shown = Rendered();
    const int ax = Device(row.x1), ay = Device(row.y1), bx = Device(row.x2), by = Device(row.y2);
    const bool smooth = ratio > 1 && ax != bx && ay != by;
    const int steps = std::max(std::abs(bx - ax), std::abs(by - ay));
    for (int i = 0; i <= steps; ++i) {
      // The pixel nearest to the line at this step.
      const int x = ax + static_cast<int>(std::lround(double(bx - ax) * i / steps));
      const int y = ay + static_cast<int>(std::lround(double(by - ay) * i / steps));
      if (smooth) {
        ASSERT_GE(StrengthOf(Inside(shown, x, y), row.shown), 0.5)
            << "device pixel " << x << ", " << y;
      } else {
        ASSERT_EQ(Inside(shown, x, y), row.shown) << "device pixel " << x << ", " << y;
      }
    }
    // One pixel wide: the neighbours across the line stay black, or show an edge only.
    const int mx = (ax + bx) / 2, my = (ay + by) / 2;
    const bool level = ay == by;
    const QRgb before = level ? Inside(shown, mx, my - 1) : Inside(shown, mx - 1, my);
    const QRgb after = level ? Inside(shown, mx, my + 1) : Inside(shown, mx + 1, my);
    if (smooth) {
      EXPECT_GE(StrengthOf(Inside(shown, mx, my), row.shown), 0.85);
      for (const QRgb beside : {before, after}) {
        EXPECT_GE(StrengthOf(beside, row.shown), 0.0);
        EXPECT_LT(StrengthOf(beside, row.shown), 0.5);
      }
      EXPECT_GT(StrengthOf(before, row.shown) + StrengthOf(after, row.shown), 0.0)
          << "not antialiased";
    } else {
      EXPECT_EQ(before, qRgb(0, 0, 0));
      EXPECT_EQ(after, qRgb(0, 0, 0));
    }
  }
}

TEST_F(PictureBoxTest, MoveToAndLineToDrawAPolyline) {
  box->Clear();
  box->MoveTo(0, 1500);
  box->LineTo(750, 1500, core::kRed);
  box->LineTo(750, 750, core::kGreen);
  const QImage picture = box->Snapshot();
  EXPECT_EQ(picture.pixel(Device(375), Device(1500)), qRgb(255, 0, 0));
  EXPECT_EQ(picture.pixel(Device(750), Device(1100)), qRgb(0, 255, 0));
  EXPECT_EQ(picture.pixel(Device(375), Device(750)), qRgb(0, 0, 0));
  box->Clear();
  const QImage cleared = box->Snapshot();
  EXPECT_EQ(cleared.pixel(Device(375), Device(1500)), qRgb(0, 0, 0));
}

// Lines are cut off at the inside of the border, however far outside they run, and
// coordinates that are not numbers draw nothing.
TEST_F(PictureBoxTest, DrawingIsCutOffAtTheInside) {
  const float far = std::numeric_limits<float>::max();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  box->Clear();
  Settle();
  const QImage before = Rendered();
  box->Line(-far, 600, far, 600, core::kRed);
  box->Line(1500, -far, 1500, far, core::kGreen);
  box->Line(2755.25f, -10, 2755.25f, 3000, core::kYellow);  // beyond the inside's right edge
  box->Line(nan, 0, 1500, 1500, core::kYellow);
  box->Line(0, 0, std::numeric_limits<float>::infinity(), 1500, core::kYellow);
  Settle();
  const QImage shown = Rendered();
  const QImage picture = box->Snapshot();
  for (int x = 0; x < picture.width(); ++x) {
    if (x != Device(1500)) {
      ASSERT_EQ(picture.pixel(x, Device(600)), qRgb(255, 0, 0)) << "x " << x;
    }
  }
  for (int y = 0; y < picture.height(); ++y)
    ASSERT_EQ(picture.pixel(Device(1500), y), qRgb(0, 255, 0)) << "y " << y;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (x != Device(1500) && y != Device(600)) {
        ASSERT_EQ(picture.pixel(x, y), qRgb(0, 0, 0)) << x << ", " << y;
      }
    }
  }
  // The border is as it was.
  const QRect inside(box->contentsRect().topLeft() * ratio, box->contentsRect().size() * ratio);
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if (!inside.contains(x, y)) {
        ASSERT_EQ(shown.pixel(x, y), before.pixel(x, y)) << x << ", " << y;
      }
    }
  }
}

TEST_F(PictureBoxTest, ABurstOfDrawingAsksForOneRepaint) {
  graph::SampleHistory history;
  graph::GraphView view(history, *box);
  view.InitPlotArea();
  history.InitSeries(view.PlotHeight());
  view.ShowShortScale();
  for (int n = 1; n <= 150; ++n)
    history.StoreSample({sampling::CellValue::Number(n * 10), sampling::CellValue::Number(n * 500),
                         sampling::CellValue::Number(n % 100)},
                        n);
  Settle();
  for (int burst = 0; burst < 2; ++burst) {
    SCOPED_TRACE("burst " + std::to_string(burst));
    const int paints = box->PaintCount();
    const int updates = box->UpdateRequests();
    view.Form_Paint();  // the grid and 300 segments
    Settle();
    EXPECT_EQ(box->UpdateRequests(), updates + 1);
    EXPECT_EQ(box->PaintCount(), paints + 1);
  }
  // What is shown is the picture drawn: the grid's top line runs along the first row.
  EXPECT_EQ(Inside(Rendered(), Device(1000), 0), qRgb(128, 128, 128));
}

// The parent draws the whole graph from each of its paints; the repaints that this asks for
// are the picture box's own, so once everything has been shown nobody paints again.
TEST_F(PictureBoxTest, NoPaintsOnceIdle) {
  graph::SampleHistory history;
  graph::GraphView view(history, *box);
  view.InitPlotArea();
  history.InitSeries(view.PlotHeight());
  view.ShowShortScale();
  for (int n = 1; n <= 20; ++n)
    history.StoreSample({sampling::CellValue::Number(n), sampling::CellValue::Number(n),
                         sampling::CellValue::Number(n)},
                        n);
  top.onPaint = [&] { view.Form_Paint(); };
  top.update();
  Settle();
  ASSERT_GE(top.paints, 1);
  const int parentPaints = top.paints;
  const int boxPaints = box->PaintCount();
  QTest::qWait(300);
  EXPECT_EQ(top.paints, parentPaints);
  EXPECT_EQ(box->PaintCount(), boxPaints);
  top.onPaint = nullptr;
}

// Moving to a screen of another device pixel ratio remakes the image at that ratio and asks
// once for a redraw, which then lands on the new device pixels. Needs a second screen.
TEST_F(PictureBoxTest, ScreenChangeRemakesTheImageAndAsksForOneRedraw) {
  QScreen* other = nullptr;
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->devicePixelRatio() != ratio)
      other = screen;
  }
  if (other == nullptr)
    GTEST_SKIP() << "no screen of another device pixel ratio";
  QSignalSpy redraws(box, &PictureBox::redrawRequested);
  QObject::connect(box, &PictureBox::redrawRequested, box,
                   [this] { box->Line(0, 150, 1500, 150, core::kRed); });
  box->Line(0, 300, 1500, 300, core::kGreen);
  Settle();
  top.setScreen(other);
  Settle();
  EXPECT_EQ(redraws.count(), 1);
  ratio = box->devicePixelRatioF();
  ASSERT_EQ(ratio, other->devicePixelRatio());
  const QImage picture = box->Snapshot();
  EXPECT_EQ(picture.devicePixelRatio(), ratio);
  EXPECT_EQ(picture.size(), box->contentsRect().size() * ratio);
  EXPECT_EQ(picture.pixel(Device(750), Device(150)), qRgb(255, 0, 0));
  EXPECT_EQ(picture.pixel(Device(750), Device(300)), qRgb(0, 0, 0));  // dropped with the old
  EXPECT_EQ(Inside(Rendered(), Device(750), Device(150)), qRgb(255, 0, 0));
}

}  // namespace

namespace {

// The focus frame: drawn on the border only while the box has the keyboard focus, in the
// palette's highlight colour, and never over the picture, whose lines may run along every edge
// of the inside.
TEST_F(PictureBoxTest, ShowsFocusOnItsBorderWithoutCoveringThePicture) {
  box->setFocusPolicy(Qt::StrongFocus);
  auto* other = new QWidget(&top);
  other->setFocusPolicy(Qt::StrongFocus);
  other->setGeometry(0, 0, 4, 4);
  other->show();
  top.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
  other->setFocus();

  // Lines along the four edges of the inside, and one across it.
  const float right = box->contentsRect().width() * 15.0f - 1;
  const float bottom = box->contentsRect().height() * 15.0f - 1;
  box->Clear();
  box->Line(0, 0, right, 0, 0x00FF00);
  box->Line(0, bottom, right, bottom, 0x0000FF);
  box->Line(0, 0, 0, bottom, 0x00FFFF);
  box->Line(right, 0, right, bottom, 0xFFFFFF);
  box->Line(0, 0, right, bottom, 0xFF00FF);
  Settle();

  const QRgb highlight = box->palette().color(QPalette::Highlight).rgb();
  const QRect inside(box->contentsRect().topLeft() * ratio, box->contentsRect().size() * ratio);
  // Pixels of the border that have the highlight colour, and the inside as drawn.
  const auto look = [&](const QImage& rendered) {
    int highlighted = 0;
    int border = 0;
    for (int y = 0; y < rendered.height(); ++y) {
      for (int x = 0; x < rendered.width(); ++x) {
        if (inside.contains(x, y))
          continue;
        ++border;
        highlighted += rendered.pixel(x, y) == highlight ? 1 : 0;
      }
    }
    return std::make_tuple(highlighted, border, rendered.copy(inside));
  };

  const auto [blurredHighlighted, border, blurredInside] = look(Rendered());
  box->setFocus();
  Settle();
  ASSERT_TRUE(box->hasFocus());
  const auto [focusedHighlighted, focusedBorder, focusedInside] = look(Rendered());
  other->setFocus();
  Settle();
  const auto [againHighlighted, againBorder, againInside] = look(Rendered());

  ASSERT_GT(border, 0);
  EXPECT_EQ(blurredHighlighted, 0);
  EXPECT_EQ(focusedHighlighted, border) << "every border pixel shows the focus";
  EXPECT_EQ(againHighlighted, 0) << "the frame goes with the focus";
  EXPECT_EQ(focusedInside, blurredInside) << "the focus frame covers the picture";
  EXPECT_EQ(againInside, blurredInside);
  // The lines do reach the edges of the inside, where a frame drawn inside would lie.
  const QImage focused = Rendered();
  EXPECT_EQ(Inside(focused, inside.width() / 2, 0), qRgb(0, 255, 0));
  EXPECT_EQ(Inside(focused, 0, inside.height() / 3), qRgb(255, 255, 0));
}

// The marker is shown over the picture, one device pixel wide down the whole inside, on the
// pixel column that holds its x; the picture itself stays as drawn, and comes back whole when the
// marker goes.
TEST_F(PictureBoxTest, TheMarkerLiesOverThePictureAndLeavesItAsDrawn) {
  box->Clear();
  box->Line(0, 750, 2000, 750, core::kRed);
  Settle();
  const QImage before = Rendered();
  const QImage picture = box->Snapshot();
  const int height = static_cast<int>(box->contentsRect().height() * ratio);
  for (const float x : {0.0f, 401.25f, 1500.0f}) {
    SCOPED_TRACE(x);
    box->ShowMarker(x);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Inside(Rendered(), Device(x), 0) == qRgb(255, 255, 255); }, 5000))
        << "the marker was not shown within 5 s";
    const QImage shown = Rendered();
    for (int y = 0; y < height; ++y)
      ASSERT_EQ(Inside(shown, Device(x), y), qRgb(255, 255, 255)) << "device row " << y;
    if (Device(x) > 0) {
      EXPECT_EQ(Inside(shown, Device(x) - 1, 0), Inside(before, Device(x) - 1, 0));
    }
    EXPECT_EQ(Inside(shown, Device(x) + 1, 0), Inside(before, Device(x) + 1, 0));
    EXPECT_EQ(box->Snapshot(), picture) << "the marker is no part of the picture";
  }
  box->ShowMarker(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Rendered() == before; }, 5000))
      << "the picture did not come back whole within 5 s";
}

}  // namespace
