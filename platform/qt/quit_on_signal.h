#pragma once

#include <functional>
#include <memory>

namespace platform {

// For as long as it lives, SIGTERM and SIGINT end the program with status 0, as closing the
// window does; afterwards they do what they did before. The signal only wakes the event loop.
// Between two handlers the application's event loop is left. Inside a handler that waits (for a
// call's reply, or in a message box's own loop) the process ends there and then, with no
// further box and no wait for the call's timeout; a box open at the time goes with it.
// Handlers write only while no event loop runs, so whatever one was writing is whole either
// way; `lastWords`, when given, runs before the process ends inside a handler (the record's
// rows that wait for their reader). Make it after the application object, and destroy it
// before.
class QuitOnTerminationSignals {
 public:
  explicit QuitOnTerminationSignals(std::function<void()> lastWords = {});
  ~QuitOnTerminationSignals();
  QuitOnTerminationSignals(const QuitOnTerminationSignals&) = delete;
  QuitOnTerminationSignals& operator=(const QuitOnTerminationSignals&) = delete;

 private:
  struct Installed;
  std::unique_ptr<Installed> installed_;  // null where an enclosing scope installed it
};

// Whether SIGTERM or SIGINT has reached the event loop: from then on nothing more is handled.
bool TerminationRequested();

// Ends the program with status 0 as SIGTERM does: between two handlers the event loop is left;
// inside a handler that waits, the process ends there and then, the call in flight abandoned.
// For a close of the window while a handler runs; the caller handles nothing more.
void QuitNow();

}  // namespace platform
