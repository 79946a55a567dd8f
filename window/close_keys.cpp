#include "window/close_keys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace window {

void CloseOnDesktopKeys(QWidget& window) {
  // Named keys rather than QKeySequence::Quit and ::Close, whose keys differ between desktops
  // (Ctrl+F4 is ::Close on some).
  for (const QKeySequence& keys :
       {QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, &window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, [&window] { window.close(); });
  }
}

}  // namespace window
