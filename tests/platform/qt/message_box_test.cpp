// The real message box, on Qt's offscreen platform: caption, stop icon, one OK button,
// application-modal, and the text exactly as given, never read as markup.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/qt/message_box.h"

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
  platform::QtMessageBox(platform::QtMessageBox::Answer::kByUser).ShowStop(text);
  EXPECT_TRUE(inspected);  // returned once OK was clicked
}

// An engine's error text can be megabytes without a single space; the box shows its start,
// wrapped within the screen.
TEST(QtMessageBox, AHugeTextWithoutSpacesIsCutAndFitsTheScreen) {
  const std::string text(10'000'000, 'x');
  bool inspected = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspected = true;
    QString shown = box->text();
    shown.remove(QChar(0x200B));  // the break opportunities
    EXPECT_EQ(shown, QString(999, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_LE(box->frameGeometry().width(), box->screen()->availableGeometry().width());
    EXPECT_LE(box->frameGeometry().height(), box->screen()->availableGeometry().height());
    box->button(QMessageBox::Ok)->click();
  });
  platform::QtMessageBox(platform::QtMessageBox::Answer::kByUser).ShowStop(text);
  EXPECT_TRUE(inspected);
}

// Nobody can answer a box on the offscreen platform: it is logged and never waits.
TEST(QtMessageBox, OnTheOffscreenPlatformABoxIsOnlyLogged) {
  ASSERT_EQ(platform::QtMessageBox::AnswerOnThisPlatform(),
            platform::QtMessageBox::Answer::kAtOnce);
  bool boxSeen = false;
  QTimer::singleShot(0, [&] { boxSeen = QApplication::activeModalWidget() != nullptr; });
  testing::internal::CaptureStderr();
  platform::QtMessageBox().ShowStop("Could not execute macro.");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tavrel-monitor: Could not execute macro.\n");
  QCoreApplication::processEvents();
  EXPECT_FALSE(boxSeen);
}

}  // namespace
