#include "sampling/keep_running.h"

#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "platform/message_box.h"

namespace sampling {
namespace {

// Keeps the texts of the boxes shown while it is installed.
class KeptBoxes final : public platform::MessageBox {
 public:
  void ShowStop(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

}  // namespace

KeepRunning::KeepRunning(Listener& listener, Log log)
    : listener_(listener),
      log_(log ? std::move(log) : Log([](std::string_view line) { platform::LogStop(line); })) {}

void KeepRunning::Tick(const std::function<void()>& tick) {
  if (!wait_.TryNow())
    return;
  platform::MessageBox& shown = platform::CurrentMessageBox();
  KeptBoxes kept;
  {
    const platform::ScopedMessageBox keeping(kept);
    try {
      tick();
    } catch (const core::Error& error) {
      wait_.Failed();
      if (const auto line = episodes_.Failed(error, kept.texts))
        log_(*line);
      listener_.EngineFailed(error, episodes_.Reason());
      return;
    }
  }
  wait_.Succeeded();
  episodes_.Answered();
  listener_.EngineAnswered();
  for (const std::string& text : kept.texts)
    shown.ShowStop(text);
}

}  // namespace sampling
