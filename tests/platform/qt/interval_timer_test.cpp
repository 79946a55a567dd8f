// The QTimer-based interval timer on a real QApplication (offscreen platform).
#include "platform/qt/interval_timer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/qt/message_box.h"

namespace {

// Runs the event loop for `milliseconds`.
void Spin(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `done` holds, or gives up after a generous while.
template <typename Condition>
bool SpinUntil(Condition done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10000)
    Spin(5);
  return done();
}

TEST(QtIntervalTimer, IntervalZeroGivesNoTicks) {
  platform::QtIntervalTimer timer;
  int ticks = 0;
  timer.OnTick([&ticks] { ++ticks; });

  timer.SetInterval(0);  // a QTimer run at 0 would fire at every pass of the loop
  Spin(200);
  EXPECT_EQ(ticks, 0);

  timer.SetInterval(10);
  EXPECT_EQ(timer.Interval(), 10);
  ASSERT_TRUE(SpinUntil([&ticks] { return ticks >= 3; }));

  timer.SetInterval(0);
  ticks = 0;
  Spin(200);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(timer.Interval(), 0);

  try {
    timer.SetInterval(-1);
    ADD_FAILURE() << "a negative interval was taken";
  } catch (const core::Error& error) {
    EXPECT_EQ(error.Number(), core::kInvalidArgument);
  }
  EXPECT_EQ(timer.Interval(), 0);
}

TEST(QtIntervalTimer, NoTicksWhileAModalBoxIsOpenAndNoBurstAfterIt) {
  platform::QtIntervalTimer timer;
  int ticks = 0;
  timer.OnTick([&ticks] { ++ticks; });
  timer.SetInterval(50);
  ASSERT_TRUE(SpinUntil([&ticks] { return ticks >= 2; }));

  // The engine link's own box, opened as it is: its event loop keeps the QTimer firing. It
  // stays open for about ten periods.
  int atOpen = -1;
  int atClose = -1;
  bool modalSeen = false;
  QTimer::singleShot(20, [&] {
    modalSeen = QApplication::activeModalWidget() != nullptr;
    atOpen = ticks;
  });
  QTimer::singleShot(540, [&] {
    atClose = ticks;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      box->button(QMessageBox::Ok)->click();
  });
  platform::QtMessageBox(platform::QtMessageBox::Answer::kByUser)
      .ShowStop("Could not execute macro.");

  EXPECT_TRUE(modalSeen);
  EXPECT_EQ(atClose, atOpen) << "ticks were delivered while the box was open";
  // Ticks dropped while the box was open are not made up for: the first delivery after it
  // closes is one tick, and the timer goes on at its interval.
  ASSERT_TRUE(SpinUntil([&] { return ticks > atClose; }));
  EXPECT_EQ(ticks, atClose + 1) << "a burst of ticks after the box closed";
  EXPECT_TRUE(SpinUntil([&] { return ticks >= atClose + 3; }));
}

// Qt never fires a timer again while its own timeout is handled; this one delivers a tick
// that falls due while the handler runs the event loop (as a waiting engine call does), so the
// handler can hold it.
TEST(QtIntervalTimer, ATickThatFallsDueWhileTheHandlerWaitsIsDelivered) {
  platform::QtIntervalTimer timer;
  int ticks = 0;
  int duringWait = 0;
  bool waiting = false;
  timer.OnTick([&] {
    ++ticks;
    if (waiting) {
      ++duringWait;
      return;
    }
    if (ticks > 1)
      return;
    waiting = true;
    Spin(200);  // four periods
    waiting = false;
  });
  timer.SetInterval(50);
  ASSERT_TRUE(SpinUntil([&ticks] { return ticks >= 2; }));
  EXPECT_GE(duringWait, 1) << "no tick reached the handler while it waited";
  timer.SetInterval(0);
}

}  // namespace
