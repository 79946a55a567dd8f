// The real message box, on Qt's offscreen platform: caption, stop icon, one OK button,
// application-modal, and the text exactly as given, never read as markup.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/qt_message_box.h"

namespace {

TEST(QtMessageBox, ShowsTheTextAsPlainTextWithTheStopIconAndOneOkButton) {
  const std::string text = "<b>Engine said</b> &amp; <a href='x'>this</a>\nsecond line";
  bool inspected = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspected = true;
    EXPECT_EQ(box->windowTitle(), "TavrelMonitor");
    EXPECT_EQ(box->text().toStdString(), text);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    box->button(QMessageBox::Ok)->click();
  });
  platform::QtMessageBox().ShowStop(text);  // returns once OK is clicked
  EXPECT_TRUE(inspected);
}

}  // namespace
