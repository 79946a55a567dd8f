#pragma once

#include <functional>

namespace platform {

// Runs the thread's event loop until `finished` returns true, so that the window keeps
// painting and answering the window manager while an engine call waits for its reply. The
// caller must make sure that something the loop delivers (a reply, a timeout) makes `finished`
// true, and that it wakes the loop; this waits without spinning. Whatever runs meanwhile must
// not re-enter the caller: the window holds its handlers while one is running.
void RunEventsUntil(const std::function<bool()>& finished);

// Whether a RunEventsUntil is running on this thread: a call is waiting for its reply.
bool Waiting();

}  // namespace platform
