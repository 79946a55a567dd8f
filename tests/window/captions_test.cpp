// Every caption of the window whole, in whatever sans font the machine has: run once with only
// DejaVu Sans installed (wider than the metrics the layout was made for) and once with
// Liberation Sans beside it, each through a fontconfig set-up of its own. TAVREL_FONT_FAMILY
// names the family the window must end up with, TAVREL_FONT_SHRINKS whether it may shrink.
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/manual_interval_timer.h"
#include "tests/support/recording_message_box.h"
#include "window/main_window.h"

namespace {

using namespace window;

// The width the control's style leaves for its text, measured from the style itself.
int Room(QWidget* control, const QString& caption) {
  if (auto* label = qobject_cast<QLabel*>(control))
    return label->contentsRect().width();
  QStyleOptionButton option;
  option.initFrom(control);
  option.text = caption;
  const QStyle::SubElement element = qobject_cast<QCheckBox*>(control) != nullptr
                                         ? QStyle::SE_CheckBoxContents
                                         : QStyle::SE_PushButtonContents;
  return control->style()->subElementRect(element, &option, control).width();
}

class CaptionsTest : public ::testing::Test {
 protected:
  CaptionsTest() {
    form_ =
        std::make_unique<Form1>(std::make_unique<testsupport::ManualIntervalTimer>(), [](int) {});
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  testsupport::RecordingMessageBox box_;
  platform::ScopedMessageBox installed_{box_};
  std::unique_ptr<Form1> form_;
};

TEST_F(CaptionsTest, EveryCaptionIsWholeInTheFontThereIs) {
  const struct {
    QWidget* control;
    QStringList captions;  // every caption it shows, at start and later
  } rows[] = {
      {form_->ToggleScale, {"Toggle scale"}},
      {form_->Check1, {"Keep on top"}},
      {form_->Start, {"Start", "Stop"}},
      {form_->Label2, {"Total Age (Max 2000)"}},
      {form_->Label3, {"Total Energy (Max 100000)"}},
      {form_->Label4, {"TotalSpeed (Max 100)"}},
      {form_->Label1, {"Time (100 seconds)", "Time (1000 seconds)"}},
  };
  const QString family = qEnvironmentVariable("TAVREL_FONT_FAMILY");
  const bool mayShrink = qEnvironmentVariableIntValue("TAVREL_FONT_SHRINKS") != 0;
  bool shrunk = false;
  for (const auto& row : rows) {
    for (const QString& caption : row.captions) {
      SCOPED_TRACE(caption.toStdString());
      EXPECT_EQ(QFontInfo(row.control->font()).family(), family);
      const int width = QFontMetrics(row.control->font()).horizontalAdvance(caption);
      EXPECT_LE(width, Room(row.control, caption));
      // Still a caption one can read, and as high as it was.
      EXPECT_GE(row.control->font().pointSizeF(), 6.0);
      EXPECT_LE(row.control->font().pointSizeF(), 8.25);
      shrunk = shrunk || row.control->font().pointSizeF() < 8.25;
    }
  }
  if (!mayShrink) {
    EXPECT_FALSE(shrunk) << "a font with the layout's metrics needs no shrinking";
  }
}

}  // namespace
