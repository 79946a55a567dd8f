// Every caption of the window whole, in whatever font the machine has and in the language
// shown: run with only DejaVu Sans installed (wider than the metrics the layout was made for),
// with Liberation Sans beside it, and with a serif font alone, each through a fontconfig set-up
// of its own, in English and in German. TAVREL_FONT_FAMILY names the family the window must end
// up with, TAVREL_FONT_SHRINKS whether it may shrink.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/manual_interval_timer.h"
#include "tests/support/recording_message_box.h"
#include "window/caption_fit.h"
#include "window/main_window.h"
#include "window/picture_box.h"
#include "window/translations.h"

namespace {

using namespace window;

class CaptionsTest : public ::testing::Test {
 protected:
  CaptionsTest() {
    form_ =
        std::make_unique<Form1>(std::make_unique<testsupport::ManualIntervalTimer>(), [](int) {});
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  Translations translations_;  // before the window, as the program has it
  testsupport::RecordingMessageBox box_;
  platform::ScopedMessageBox installed_{box_};
  std::unique_ptr<Form1> form_;
};

// A caption of the window in the language shown.
QString Shown(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}

TEST_F(CaptionsTest, EveryCaptionIsWholeInTheFontThereIs) {
  const char* form = "window::Form1";
  const char* series = "sampling::Series";
  const struct {
    QWidget* control;
    QStringList captions;  // every caption it shows, at start and later
  } rows[] = {
      {form_->ToggleScale, {Shown(form, "Toggle scale")}},
      {form_->Check1, {Shown(form, "Keep on top")}},
      {form_->Start, {Shown(form, "Start"), Shown(form, "Stop")}},
      {form_->Label2, {Shown(series, "Total Age (Max 2000)")}},
      {form_->Label3, {Shown(series, "Total Energy (Max 100000)")}},
      {form_->Label4, {Shown(series, "TotalSpeed (Max 100)")}},
      {form_->Label1, {Shown(form, "Time (100 seconds)"), Shown(form, "Time (1000 seconds)")}},
  };
  const QString family = qEnvironmentVariable("TAVREL_FONT_FAMILY");
  const bool mayShrink = qEnvironmentVariableIntValue("TAVREL_FONT_SHRINKS") != 0;
  bool shrunk = false;
  for (const auto& row : rows) {
    for (const QString& caption : row.captions) {
      SCOPED_TRACE(caption.toStdString());
      EXPECT_EQ(QFontInfo(row.control->font()).family(), family);
      const int width = QFontMetrics(row.control->font()).horizontalAdvance(caption);
      EXPECT_LE(width, CaptionRoom(*row.control, caption));
      // Still a caption one can read, and as high as it was.
      EXPECT_GE(row.control->font().pointSizeF(), 6.0);
      EXPECT_LE(row.control->font().pointSizeF(), 8.25);
      shrunk = shrunk || row.control->font().pointSizeF() < 8.25;
    }
  }
  if (!mayShrink) {
    EXPECT_FALSE(shrunk) << "a font with the layout's metrics needs no shrinking";
  }
  // The legend is read as one: its three captions keep one size.
  EXPECT_EQ(form_->Label3->font().pointSizeF(), form_->Label2->font().pointSizeF());
  EXPECT_EQ(form_->Label4->font().pointSizeF(), form_->Label2->font().pointSizeF());
}

// The room a caption has is what the style leaves for the text: the inside of a label less
// its margins, the label area of a button beside its frame and of a check box beside its box.
TEST_F(CaptionsTest, TheRoomIsWhatTheStyleLeavesForTheText) {
  QLabel label(QStringLiteral("a caption"));
  label.setGeometry(0, 0, 120, 20);
  label.setFrameStyle(QFrame::Box);
  label.setLineWidth(2);
  label.setMargin(3);
  EXPECT_EQ(CaptionRoom(label, label.text()), 120 - 2 * 2 - 2 * 3);

  const struct {
    QWidget* control;
    int width;
  } buttons[] = {{form_->Start, form_->Start->width()}, {form_->Check1, form_->Check1->width()}};
  for (const auto& row : buttons) {
    SCOPED_TRACE(row.control->objectName().toStdString());
    const int room = CaptionRoom(*row.control, QStringLiteral("Start"));
    EXPECT_GT(room, row.width / 2) << "most of the control is for its caption";
    EXPECT_LT(room, row.width) << "its frame or its box takes some";
  }
  EXPECT_EQ(CaptionRoom(*form_->Picture1, QStringLiteral("Start")), 0) << "no caption at all";
}

}  // namespace
