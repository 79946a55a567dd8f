#pragma once

#include "platform/message_box.h"

namespace platform {

// The real message box: application-modal QMessageBox with the stop icon and one OK button;
// the text is always plain text, never markup, cut to BoxText's length, and wrapped so that
// the box fits the screen. Every box also writes its line to standard error (LogStop).
class QtMessageBox final : public MessageBox {
 public:
  // Whether a box waits for the user's OK. Where nobody can answer (Qt's offscreen platform),
  // a box is only logged and the program goes on as if OK had been pressed.
  enum class Answer { kByUser, kAtOnce };
  static Answer AnswerOnThisPlatform();

  explicit QtMessageBox(Answer answer = AnswerOnThisPlatform()) : answer_(answer) {}
  void ShowStop(const std::string& text) override;

 private:
  Answer answer_;
};

}  // namespace platform
