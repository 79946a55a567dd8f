#pragma once

#include <functional>

namespace platform {

// From now on SIGTERM and SIGINT end the program with status 0, as closing the window does.
// The signal only wakes the event loop. Between two handlers the application's event loop is
// left. Inside a handler that waits (for a call's reply, or in a message box's own loop) the
// process ends there and then, with no further box and no wait for the call's timeout; a box
// open at the time goes with it. Handlers write only while no event loop runs, so whatever one
// was writing is whole either way; `lastWords`, when given, runs before the process ends there
// (the record's rows that wait for their reader). Call once, after the application object
// exists.
void QuitOnTerminationSignals(std::function<void()> lastWords = {});

// Whether SIGTERM or SIGINT has reached the event loop: from then on nothing more is handled.
bool TerminationRequested();

}  // namespace platform
