#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sampling/failure_episodes.h"
#include "sampling/retry_wait.h"

namespace core {
class Error;
}

namespace sampling {

// The ticks of a monitor that keeps running (--keep-running): an engine failure does not end
// it. The boxes the engine link shows during a try are kept instead of shown; a failed try
// writes one line per failure episode (FailureEpisodes) and is tried again after a growing
// wait (RetryWait). A try that succeeds shows what the link said meanwhile (a failed destroy,
// which is not passed on) on the box that was installed before.
class KeepRunning {
 public:
  // Told of every try, for what the window shows.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void EngineAnswered() = 0;
    // `reason` names the failure (FailureReason).
    virtual void EngineFailed(const core::Error& error, const std::string& reason) = 0;
  };
  // Where the line of a failure episode goes: standard error, as a box's line does, by default.
  using Log = std::function<void(std::string_view line)>;

  explicit KeepRunning(Listener& listener, Log log = {});

  // One tick: runs `tick` unless a wait after a failure runs. A core::Error from it is a failed
  // try; any other exception goes on to the caller.
  void Tick(const std::function<void()>& tick);

  const FailureEpisodes& Episodes() const { return episodes_; }

 private:
  Listener& listener_;
  Log log_;
  FailureEpisodes episodes_;
  RetryWait wait_;
};

}  // namespace sampling
