#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Keep-on-top apart from any window: the arithmetic of the "Keep on top" check box, and
// whether the window system lets a window be kept on top. The X11 side, Module1's stacking and
// the watch of the window manager's own changes, is in platform/x11/.

// The stacking position for a value of the check box: 0 (unchecked) makes the window ordinary;
// any other value, the greyed one included, keeps it on top.
std::int32_t StackingFor(int checkValue);

struct Rect {
  double left = 0, top = 0, width = 0, height = 0;
};

struct PixelRect {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// A rectangle in twips converted to pixels at the display's own ratio of twips to pixels, each
// quotient rounded to the nearest whole number, a half to the even neighbour. At the display's
// real ratio the window keeps its place and size at any DPI (a fixed 15 would move and shrink
// it to 80 % at 120 dots per inch).
PixelRect TwipsToPixels(const Rect& twips, double twipsPerPixel);

// Whether the window can be kept on top, decided from what the window system says of itself.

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
