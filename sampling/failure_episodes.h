#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace core {
class Error;
}

namespace sampling {

// The engine failures of a monitor that keeps running, in episodes: an episode begins with a
// failed try while none runs and ends with the next try that succeeds, so that an engine that
// is gone for an hour is one line in the journal, not 36,000.
class FailureEpisodes {
 public:
  // A try that failed with `error` after the engine link showed `messages` (the texts of its
  // boxes, in order). Returns the line for standard error when this try begins an episode.
  std::optional<std::string> Failed(const core::Error& error,
                                    const std::vector<std::string>& messages);
  // A try that succeeded; returns whether it ended an episode.
  bool Answered();

  bool Failing() const { return failing_; }
  // Why the latest failed try failed: the link's messages, then the error's description and
  // number (and D-Bus error name); empty before the first failure.
  const std::string& Reason() const { return reason_; }
  // Episodes begun, and tries failed, since the start.
  std::uint64_t Episodes() const { return episodes_; }
  std::uint64_t FailedTries() const { return failedTries_; }

 private:
  bool failing_ = false;
  std::string reason_;
  std::uint64_t episodes_ = 0;
  std::uint64_t failedTries_ = 0;
};

// The text that names a failed try: "<messages> <description> (error <number>[, <bus name>])".
std::string FailureReason(const core::Error& error, const std::vector<std::string>& messages);

}  // namespace sampling
