#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace engine {

// Told how long one engine query took: one CMacro's whole life, from connecting to the
// engine's server until the server has been released, a failed query included. Called on the
// thread that ran the query, once it has ended.
using QueryObserver = std::function<void(std::chrono::steady_clock::duration)>;

// Times its own life and tells `observer` (when it is not empty) as it ends. CMacro holds one
// as its first member, so that it spans everything the query does.
class QueryStopwatch {
 public:
  explicit QueryStopwatch(QueryObserver observer)
      : observer_(std::move(observer)), begun_(std::chrono::steady_clock::now()) {}
  ~QueryStopwatch();
  QueryStopwatch(const QueryStopwatch&) = delete;
  QueryStopwatch& operator=(const QueryStopwatch&) = delete;

 private:
  QueryObserver observer_;
  std::chrono::steady_clock::time_point begun_;
};

}  // namespace engine
