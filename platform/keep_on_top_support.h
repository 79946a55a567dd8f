#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Whether the window can be kept on top, decided from what the window system says of itself,
// apart from any connection to it.

// What the X11 session offers, as read from its root window.
struct WindowManagerFacts {
  bool x11 = false;            // the program runs on X11 (XWayland included)
  bool windowManager = false;  // an EWMH window manager is running (_NET_SUPPORTING_WM_CHECK)
  std::vector<std::uint32_t> supported;  // the atoms of its _NET_SUPPORTED
  std::uint32_t above = 0;               // the atom _NET_WM_STATE_ABOVE
};

enum class KeepOnTopSupport {
  kAvailable,
  kNoX11,            // no X11 connection: the request cannot even be sent
  kNoWindowManager,  // nobody there to apply it
  kNoAboveState,     // the window manager does not list _NET_WM_STATE_ABOVE
};

KeepOnTopSupport KeepOnTopSupportFrom(const WindowManagerFacts& facts);

// Whether `atoms` (a _NET_SUPPORTED or _NET_WM_STATE list) holds `atom`; 0 is in no list.
bool ListsAtom(const std::vector<std::uint32_t>& atoms, std::uint32_t atom);

}  // namespace platform
