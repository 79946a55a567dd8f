// The monitor as it starts, with a watch on its first paint: prints the CLOCK_MONOTONIC time
// of the first paint of Form1, in seconds, as "first-paint <t>".
#include <time.h>

#include <QEvent>
#include <QObject>
#include <cstdio>

#include "window/application.h"
#include "window/main_window.h"

namespace {

using namespace window;

class FirstPaint : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      std::printf("first-paint %.6f\n", now.tv_sec + now.tv_nsec / 1e9);
      std::fflush(stdout);
    }
    return false;
  }

 private:
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  FirstPaint watch;
  return RunTavrelMonitor(argc, argv, [&watch](Form1& form) { form.installEventFilter(&watch); });
}
