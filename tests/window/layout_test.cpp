// The window as laid out, control by control, on Qt's offscreen platform: one row per control
// with its caption, place and size in twips and, for the legend lines, their colour; the
// client area; the grid's set-up; a resize that moves nothing; and the empty graph at open.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/manual_interval_timer.h"
#include "tests/support/recording_message_box.h"
#include "window/flex_grid_widget.h"
#include "window/main_window.h"
#include "window/picture_box.h"
#include "window/readings_grid.h"
#include "window/twips.h"

namespace {

using namespace window;

// Compares a freshly opened window with a table of control positions in twips, converted to
// logical pixels by the same function for all rows. Control finds the widget for a row, CaptionOf
// reads its text and Expected turns the row into a rectangle; the opening and the resize tests
// share this path. The other tests look at the pixels of the empty graph, at the column widths,
// and, without a window, at the calls InitGrid makes on a recording grid.
struct ControlRow {
  const char* name;
  const char* caption;           // "" for a control without one
  int left, top, width, height;  // twips, in the control's container
  QRgb colour;                   // legend lines only; 0 for the rest
};

// Legend lines are one pixel high, from x1 to x2 inclusive: their height and width follow.
constexpr ControlRow kLayout[] = {
    {"ToggleScale", "Toggle scale", 120, 5280, 1095, 375, 0},
    {"Picture1", "", 120, 3480, 2775, 1695, 0},
    {"Check1", "Keep on top", 240, 6960, 1215, 255, 0},
    {"Start", "Start", 1680, 6960, 1095, 375, 0},
    {"MSFlexGrid1", "", 120, 120, 2775, 3225, 0},
    {"Frame1", "Key", 120, 5760, 2775, 1095, 0},
    {"Line1", "", 120, 360, 240, 0, qRgb(0, 255, 0)},
    {"Line2", "", 120, 600, 240, 0, qRgb(255, 0, 0)},
    {"Line3", "", 120, 840, 240, 0, qRgb(255, 255, 0)},
    {"Label3", "Total Energy (Max 100000)", 480, 480, 2055, 255, 0},
    {"Label4", "TotalSpeed (Max 100)", 480, 720, 1935, 255, 0},
    {"Label2", "Total Age (Max 2000)", 480, 240, 1695, 255, 0},
    {"Label1", "Time (100 seconds)", 1440, 5280, 1575, 255, 0},
};

// The timer goes straight into the form and no pointer to it is kept, so no test here ticks it and
// the graph stays without samples.
class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() {
    form_ =
        std::make_unique<Form1>(std::make_unique<testsupport::ManualIntervalTimer>(), [](int) {});
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    // Runs the event loop a little longer after exposure, so that events still pending are handled
    // before anything is measured.
    QTest::qWait(50);
  }

  // Gives the widget for a name in kLayout, or null for an unknown one. A row added to kLayout
  // needs an entry here too, since the resize test uses the result directly.
  QWidget* Control(const std::string& name) const {
    const std::vector<std::pair<std::string, QWidget*>> controls = {
        {"ToggleScale", form_->ToggleScale},
        {"Picture1", form_->Picture1},
        {"Check1", form_->Check1},
        {"Start", form_->Start},
        {"MSFlexGrid1", form_->MSFlexGrid1},
        {"Frame1", form_->Frame1},
        {"Line1", form_->Line1},
        {"Line2", form_->Line2},
        {"Line3", form_->Line3},
        {"Label3", form_->Label3},
        {"Label4", form_->Label4},
        {"Label2", form_->Label2},
        {"Label1", form_->Label1}};
    for (const auto& [controlName, widget] : controls) {
      if (controlName == name)
        return widget;
    }
    return nullptr;
  }

  static QString CaptionOf(QWidget* control) {
    // Covers the push buttons and the check box alike, as both derive from QAbstractButton.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
      return button->text();
    if (auto* label = qobject_cast<QLabel*>(control))
      return label->text();
    if (auto* frame = qobject_cast<QGroupBox*>(control))
      return frame->title();
    // A null string, which Qt compares as equal to the empty caption in the table.
    return {};
  }

  static QRect Expected(const ControlRow& row) {
    // A colour marks a legend line. qRgb sets the alpha byte to 255, so even a black line would
    // not be taken for a row without a colour.
    if (row.colour != 0) {
      // Both ends belong to the line, hence the extra pixel: where 15 twips make a logical pixel,
      // 240 twips give 16, and the line is 17 wide and 1 high.
      return {TwipsToLogical(row.left), TwipsToLogical(row.top), TwipsToLogical(row.width) + 1, 1};
    }
    return {TwipsToLogical(row.left), TwipsToLogical(row.top), TwipsToLogical(row.width),
            TwipsToLogical(row.height)};
  }

  testsupport::RecordingMessageBox box_;
  platform::ScopedMessageBox installed_{box_};
  std::unique_ptr<Form1> form_;
};

TEST_F(LayoutTest, EveryControlHasItsCaptionPlaceSizeAndColour) {
  for (const ControlRow& row : kLayout) {
    SCOPED_TRACE(row.name);
    QWidget* control = Control(row.name);
    ASSERT_NE(control, nullptr);
    // The table is in English, so the test needs a locale in which the window's captions are not
    // translated.
    EXPECT_EQ(CaptionOf(control), QString::fromLatin1(row.caption));
    EXPECT_EQ(control->geometry(), Expected(row));
    if (row.colour != 0) {
      // rgb() reports full alpha, as qRgb does, so only red, green and blue can differ.
      EXPECT_EQ(control->palette().color(QPalette::Window).rgb(), row.colour);
    }
  }
  // The client area, and the legend inside its frame.
  EXPECT_EQ(form_->size(), QSize(TwipsToLogical(3015), TwipsToLogical(7470)));
  // Geometry is relative to the parent, so the right numbers under the wrong parent would still
  // match above. Label2 at 480,240 in a frame at 120,5760 lies at 600,6000 in the window.
  for (QWidget* inFrame :
       std::initializer_list<QWidget*>{form_->Line1, form_->Label2, form_->Label3, form_->Label4})
    EXPECT_EQ(inFrame->parentWidget(), form_->Frame1);
}

TEST_F(LayoutTest, AResizeMovesNoControlAndNoPlotGeometry) {
  // The same five values, in the same order, are read again after each resize.
  const float plot[] = {form_->View().PlotWidth(), form_->View().PlotHeight(),
                        form_->View().StepX(), form_->View().GridStepX(),
                        form_->View().GridStepY()};
  // One size is larger than the client area in both directions, the other smaller; where 15 twips
  // make a pixel, the client area is 201 by 498.
  for (const QSize size : {QSize(400, 700), QSize(120, 200)}) {
    SCOPED_TRACE(size.width());
    form_->resize(size);
    // Lets the resize and its paint events be handled before the controls are measured.
    QTest::qWait(20);
    for (const ControlRow& row : kLayout)
      EXPECT_EQ(Control(row.name)->geometry(), Expected(row)) << row.name;
    const float after[] = {form_->View().PlotWidth(), form_->View().PlotHeight(),
                           form_->View().StepX(), form_->View().GridStepX(),
                           form_->View().GridStepY()};
    // Exact comparison of floats is meant: the values have to be untouched, not merely close.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(after[i], plot[i]) << i;
  }
}

// The empty graph of the first paint: black cells divided by grey grid lines.
TEST_F(LayoutTest, TheEmptyGraphIsPaintedAtOpen) {
  // In RGB32 a pixel reads back with full alpha, so it can be compared directly with qRgb values.
  const QImage picture = form_->Picture1->Snapshot().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(picture.isNull());
  int grey = 0;
  int other = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      if (pixel == qRgb(0x80, 0x80, 0x80))
        ++grey;
      else if (pixel != qRgb(0, 0, 0))
        ++other;
    }
  }
  // Asks for more grey than ten full rows of pixels would hold: a picture 180 pixels wide needs
  // over 1800. The next check rules out a third colour, such as a blended edge or a plotted line.
  EXPECT_GT(grey, picture.width() * 10) << "no grid lines";
  EXPECT_EQ(other, 0);
  // The middle of the first grid cell is black.
  const double ratio = picture.devicePixelRatio();
  // Image coordinates are device pixels, so the logical point 9,5 is scaled first: at a ratio of
  // 1.25 it becomes 11,6 after truncation.
  EXPECT_EQ(picture.pixel(static_cast<int>(9 * ratio), static_cast<int>(5 * ratio)), qRgb(0, 0, 0));
}

// InitGrid's writes, in their order, as a recording grid sees them.
class RecordingGrid final : public FlexGrid {
 public:
  // Both overrides append to the one log, which keeps the order between texts and widths as well
  // as within each.
  void TextMatrix(int row, int column, const std::string& text) override {
    log.push_back("TextMatrix(" + std::to_string(row) + "," + std::to_string(column) + ")=" + text);
  }
  // Records the width in twips as passed, with no conversion to pixels.
  void ColWidth(int column, int twips) override {
    log.push_back("ColWidth(" + std::to_string(column) + ")=" + std::to_string(twips));
  }
  std::vector<std::string> log;
};

TEST(InitGrid, WritesTheHeadingsTheTotalRowThenTheColumnWidths) {
  RecordingGrid grid;
  InitGrid(grid);
  // Equality of the lists also catches a missing, repeated or additional write. The three widths
  // make 2676 twips, which leaves 99 of the grid's 2775.
  EXPECT_EQ(grid.log,
            (std::vector<std::string>{"TextMatrix(0,0)=Age", "TextMatrix(0,1)=Energy",
                                      "TextMatrix(0,2)=Speed", "TextMatrix(11,0)=Total",
                                      "TextMatrix(11,1)=Total", "TextMatrix(11,2)=Total",
                                      "ColWidth(0)=892", "ColWidth(1)=892", "ColWidth(2)=892"}));
}

TEST_F(LayoutTest, TheGridsColumnsAreShownAtTheirWidth) {
  // 892 is not a multiple of 15, so the expected width depends on how TwipsToLogical rounds and is
  // taken from there rather than written as a pixel count.
  for (int column = 0; column < kGridColumns; ++column)
    EXPECT_EQ(form_->MSFlexGrid1->CellRect(0, column).width(), TwipsToLogical(892)) << column;
}

}  // namespace
