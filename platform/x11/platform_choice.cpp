#include "platform/x11/platform_choice.h"

#include <cstdlib>
#include <cstring>

namespace platform {

void PreferX11WhereAvailable() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("DISPLAY");
  const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr ||
                       (session != nullptr && std::strcmp(session, "wayland") == 0);
  if ((chosen == nullptr || *chosen == '\0') && wayland && display != nullptr && *display != '\0') {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
}

}  // namespace platform
