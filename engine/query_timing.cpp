#include "engine/query_timing.h"

#include <utility>

namespace engine {
namespace {

// Queries run on the window's thread only, as does installing the observer.
QueryObserver& Observer() {
  static QueryObserver observer;
  return observer;
}

}  // namespace

void ObserveQueries(QueryObserver observer) {
  Observer() = std::move(observer);
}

QueryStopwatch::~QueryStopwatch() {
  if (const QueryObserver& observer = Observer())
    observer(std::chrono::steady_clock::now() - begun_);
}

}  // namespace engine
