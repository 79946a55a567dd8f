#pragma once

#include "platform/message_box.h"

namespace platform {

// The real message box: application-modal QMessageBox with the stop icon and one OK button;
// the text is always plain text, never markup.
class QtMessageBox final : public MessageBox {
 public:
  void ShowStop(const std::string& text) override;
};

}  // namespace platform
