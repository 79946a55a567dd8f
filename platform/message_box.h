#pragma once

#include <string>

namespace platform {

// The application title: the caption of every message box.
inline constexpr char kApplicationTitle[] = "TavrelMonitor";

// A modal message box with the application title as caption, a stop icon and a single OK
// button. Show returns when the user has dismissed it. The text is shown as plain text.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void ShowStop(const std::string& text) = 0;
};

// The message box that the program's failures are shown in. Until one is installed, texts go
// to standard error. The installed box must outlive its use; installing null restores the
// default.
MessageBox& CurrentMessageBox();
void InstallMessageBox(MessageBox* box);

// Installs a message box for the lifetime of the guard and restores the earlier one after.
class ScopedMessageBox {
 public:
  explicit ScopedMessageBox(MessageBox& box);
  ~ScopedMessageBox();
  ScopedMessageBox(const ScopedMessageBox&) = delete;
  ScopedMessageBox& operator=(const ScopedMessageBox&) = delete;

 private:
  MessageBox* previous_;
};

}  // namespace platform
