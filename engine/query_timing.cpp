#include "engine/query_timing.h"

namespace engine {

QueryStopwatch::~QueryStopwatch() {
  if (observer_)
    observer_(std::chrono::steady_clock::now() - begun_);
}

}  // namespace engine
