#pragma once

namespace platform {

// From now on SIGTERM and SIGINT end the application's event loop with status 0, as closing
// the window does: the signal only wakes the event loop, which quits between two handlers, so
// whatever a handler was writing is whole. Call once, after the application object exists.
void QuitOnTerminationSignals();

}  // namespace platform
