#pragma once

#include <time.h>

#include <chrono>

namespace velmora {

// What the calling thread has spent on the processor: the measure of a request's work. Unlike
// the wall clock it does not count the time the thread waited for a processor, so a light
// request stays light on a machine whose every core is busy.
struct WorkClock {
  static std::chrono::nanoseconds Now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  }
};

}  // namespace velmora
