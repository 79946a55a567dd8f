#pragma once

namespace platform {

// Keep-on-top needs a window system that lets a program ask for it. On a Wayland session with
// XWayland the window therefore runs through XWayland, unless the user chose a platform
// (QT_QPA_PLATFORM) already. Call before the application object is made.
void PreferX11WhereAvailable();

}  // namespace platform
