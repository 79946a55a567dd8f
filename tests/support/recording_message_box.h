#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"

namespace testsupport {

// A message box for tests: keeps every text it was asked to show, and returns at once.
class RecordingMessageBox final : public platform::MessageBox {
 public:
  void ShowStop(const std::string& text) override { texts.push_back(text); }

  std::vector<std::string> texts;
};

}  // namespace testsupport
