#include "platform/message_box.h"

#include <cstdio>

namespace platform {
namespace {

class StandardErrorBox final : public MessageBox {
 public:
  void ShowStop(const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", kApplicationTitle, text.c_str());
  }
};

MessageBox*& Installed() {
  static MessageBox* box = nullptr;
  return box;
}

}  // namespace

MessageBox& CurrentMessageBox() {
  static StandardErrorBox fallback;
  MessageBox* box = Installed();
  return box ? *box : fallback;
}

void InstallMessageBox(MessageBox* box) {
  Installed() = box;
}

ScopedMessageBox::ScopedMessageBox(MessageBox& box) : previous_(Installed()) {
  InstallMessageBox(&box);
}

ScopedMessageBox::~ScopedMessageBox() {
  InstallMessageBox(previous_);
}

}  // namespace platform
