#include "window/enter_presses_button.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>

namespace window {

namespace {

class EnterPress final : public QObject {
 public:
  explicit EnterPress(QAbstractButton& button) : QObject(&button), button_(button) {
    button_.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &button_ || event->type() != QEvent::KeyPress)
      return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
      return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
      return false;
    if (!key->isAutoRepeat() && button_.isEnabled())
      button_.click();
    return true;
  }

 private:
  QAbstractButton& button_;
};

}  // namespace

void PressOnEnter(QAbstractButton& button) {
  new EnterPress(button);
}

}  // namespace window
