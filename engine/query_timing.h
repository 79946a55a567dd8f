#pragma once

#include <chrono>
#include <functional>

namespace engine {

// Told how long each engine query took: one CMacro's whole life, from connecting to the
// engine's server until the server has been released, a failed query included. Called on the
// thread that ran the query, once it has ended.
using QueryObserver = std::function<void(std::chrono::steady_clock::duration)>;

// Every query from now on is told to `observer`; an empty one ends that.
void ObserveQueries(QueryObserver observer);

// Times its own life and tells the observer when it ends. CMacro holds one as its first
// member, so that it spans everything the query does.
class QueryStopwatch {
 public:
  QueryStopwatch() : begun_(std::chrono::steady_clock::now()) {}
  ~QueryStopwatch();
  QueryStopwatch(const QueryStopwatch&) = delete;
  QueryStopwatch& operator=(const QueryStopwatch&) = delete;

 private:
  std::chrono::steady_clock::time_point begun_;
};

}  // namespace engine
