// The QTimer-based interval timer on a real QApplication (offscreen platform).
#include "platform/qt/interval_timer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>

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

// The handler is never re-entered. Ticks that fall due while it runs the event loop (as a
// waiting engine call does) are owed once, however many did, and the owed one comes as soon as
// the handler returns, before the event loop has had another turn.
TEST(QtIntervalTimer, OwesOneTickWhileItsHandlerWaitsAndDeliversItWhenItReturns) {
  platform::QtIntervalTimer timer;
  int calls = 0;
  int inside = 0;
  int deepest = 0;
  bool loopRanSinceReturn = false;
  int callsAtLoopTurn = -1;
  timer.OnTick([&] {
    ++calls;
    deepest = std::max(deepest, ++inside);
    if (calls == 1) {
      // Four periods and more, so that several ticks fall due meanwhile.
      QElapsedTimer waited;
      waited.start();
      while (waited.elapsed() < 250)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
      // Periods have passed: what fell due is delivered by the next passes of the loop, the
      // QTimer's timeout in one and the tick it queues in the next.
      for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
      loopRanSinceReturn = false;
      QTimer::singleShot(0, [&] {
        loopRanSinceReturn = true;
        callsAtLoopTurn = calls;
      });
    } else if (calls == 2) {
      EXPECT_FALSE(loopRanSinceReturn) << "the owed tick waited for the event loop";
    }
    --inside;
  });
  timer.SetInterval(50);
  ASSERT_TRUE(SpinUntil([&calls] { return calls >= 2; }));
  ASSERT_TRUE(SpinUntil([&] { return callsAtLoopTurn >= 0; }));
  EXPECT_EQ(deepest, 1) << "the handler was entered while it ran";
  EXPECT_EQ(callsAtLoopTurn, 2) << "more than one tick was owed";
  timer.SetInterval(0);
}

// An owed tick is not delivered once the handler has stopped the timer.
TEST(QtIntervalTimer, AnOwedTickIsDroppedWhenTheHandlerStopsTheTimer) {
  platform::QtIntervalTimer timer;
  int calls = 0;
  timer.OnTick([&] {
    if (++calls > 1)
      return;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 150)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    timer.SetInterval(0);
  });
  timer.SetInterval(50);
  ASSERT_TRUE(SpinUntil([&calls] { return calls >= 1; }));
  Spin(100);
  EXPECT_EQ(calls, 1);
}

}  // namespace
