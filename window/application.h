#pragma once

#include <functional>

namespace window {

class Form1;

// The whole program: the application object, the message box and the bus, then Form1 shown
// until it closes. `beforeShow`, when given, sees the window just before it is shown (used by
// the start-up benchmark). Returns the program's exit status.
int RunTavrelMonitor(int argc, char** argv, const std::function<void(Form1&)>& beforeShow = {});

}  // namespace window
