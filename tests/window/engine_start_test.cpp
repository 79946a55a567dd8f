// A whole Form1 while its first query waits for the bus to start a slow engine: velmora-sim
// behind a service that starts it only once the test has seen the window wait, on a private
// bus.
#include <QCursor>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dbus/bus_automation.h"
#include "tests/support/manual_interval_timer.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_message_box.h"
#include "window/main_window.h"
#include "window/picture_box.h"

namespace {

TEST(EngineStart, TheWindowShowsThatItWaitsWhileTheEngineStarts) {
  testsupport::PrivateBus bus;
  bus.AddService("ZEB2.OLE", bus.GatedExec(VELMORA_SIM_PATH));
  platform::InstallSessionBusAutomation();
  testsupport::RecordingMessageBox box;
  platform::ScopedMessageBox installed(box);
  auto timer = std::make_unique<testsupport::ManualIntervalTimer>();
  testsupport::ManualIntervalTimer& ticks = *timer;
  std::vector<int> endings;
  window::Form1 form(std::move(timer), [&endings](int status) { endings.push_back(status); });
  form.SampleTo(form.Grid());
  form.SampleTo(form.Graph());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  const auto cursor = [&form] { return form.cursor().shape(); };
  const auto description = [&form] { return form.Picture1->accessibleDescription().toStdString(); };
  const std::string idle = description();
  Qt::CursorShape cursorMeanwhile = Qt::ArrowCursor;
  std::string descriptionMeanwhile;
  // While the query waits, the window is looked at every 50 ms; once it shows the wait (or
  // after 10 s without, so that the test ends and says so), the engine may start.
  QTimer look;
  int looks = 0;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (cursor() != Qt::BusyCursor && ++looks < 200)
      return;
    cursorMeanwhile = cursor();
    descriptionMeanwhile = description();
    look.stop();
    bus.OpenGate();
  });
  look.start(50);
  form.Start->click();
  ASSERT_TRUE(ticks.Tick());  // the first query: it activates the engine

  EXPECT_EQ(cursorMeanwhile, Qt::BusyCursor);
  EXPECT_EQ(descriptionMeanwhile, "Waiting for the engine to start; " + idle);
  EXPECT_TRUE(box.texts.empty()) << box.texts.front();
  EXPECT_TRUE(endings.empty());
  EXPECT_EQ(cursor(), Qt::ArrowCursor);
  EXPECT_NE(description().find("samples on show: 1"), std::string::npos) << description();
  EXPECT_EQ(form.Start->text().toStdString(), "Stop");
}

}  // namespace
