// The floors the monitor's whole-process figures are measured against: a QWidget of the
// monitor's size with a 100 ms QTimer. In "idle" mode the timer does nothing; in "engine" mode
// each tick makes the bare engine calls of the monitor's queries (four QDBusMessage calls for
// the world time, four more for the population when the time has moved on). Prints the
// CLOCK_MONOTONIC time of its first paint, in seconds, as "first-paint <t>".
#include <time.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "bench/support/bare_engine_calls.h"

namespace {

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

class Minimal : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), palette().window());
    if (!painted_) {
      painted_ = true;
      std::printf("first-paint %.6f\n", Now());
      std::fflush(stdout);
    }
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool engine = argc > 1 && std::strcmp(argv[1], "engine") == 0;
  Minimal window;
  window.setWindowTitle("Minimal window");
  window.resize(201, 498);
  QTimer timer;
  QString lastTime;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!engine)
      return;
    const QString time = bench::BareQuery("rtar 2 1 66,dde: putv ov00");
    if (time != lastTime) {
      lastTime = time;
      bench::BareQuery("enum 2 20 24,dde: putv ov12,dde: putv ov00,dde: putv ov50,next");
    }
  });
  timer.start(100);
  window.show();
  return QApplication::exec();
}
