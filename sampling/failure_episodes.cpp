#include "sampling/failure_episodes.h"

#include "core/error.h"
#include "core/translation.h"

namespace sampling {

std::string FailureReason(const core::Error& error, const std::vector<std::string>& messages) {
  std::string reason;
  for (const std::string& message : messages)
    reason.append(message).append(" ");
  const std::string number = std::to_string(error.Number());
  if (error.BusName().empty() || error.BusName() == error.Description()) {
    reason += core::Substitute(core::Translate("sampling::FailureEpisodes", "%1 (error %2)"),
                               {error.Description(), number});
  } else {
    reason += core::Substitute(core::Translate("sampling::FailureEpisodes", "%1 (error %2, %3)"),
                               {error.Description(), number, error.BusName()});
  }
  return reason;
}

std::optional<std::string> FailureEpisodes::Failed(const core::Error& error,
                                                   const std::vector<std::string>& messages) {
  ++failedTries_;
  reason_ = FailureReason(error, messages);
  if (failing_)
    return std::nullopt;
  failing_ = true;
  ++episodes_;
  return core::Substitute(
      core::Translate("sampling::FailureEpisodes",
                      "%1. Monitoring goes on and tries the engine again until it answers."),
      {reason_});
}

bool FailureEpisodes::Answered() {
  const bool ended = failing_;
  failing_ = false;
  return ended;
}

}  // namespace sampling
