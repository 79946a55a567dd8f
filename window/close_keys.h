#pragma once

class QWidget;

namespace window {

// Ctrl+Q and Ctrl+W, the desktop's keys for quitting and closing, close `window` as its close
// button does: through its close event, from anywhere in it.
void CloseOnDesktopKeys(QWidget& window);

}  // namespace window
