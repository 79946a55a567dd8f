#pragma once

class QAbstractButton;

namespace window {

// Makes Enter and Return press `button` while it has the focus, once per key press (a held
// key does not repeat the click), as Space does. The button's own handling of the key is
// bypassed, so a button that is not an auto-default one does not press twice. Lives as long as
// the button.
void PressOnEnter(QAbstractButton& button);

}  // namespace window
