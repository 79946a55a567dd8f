#pragma once

#include <cstdint>

// The window's platform declarations, the seam of keep-on-top stacking; implemented for X11 in
// platform/x11/module1.cpp.
namespace Module1 {

inline constexpr std::int32_t HWND_TOPMOST = -1;
inline constexpr std::int32_t HWND_NOTOPMOST = -2;
inline constexpr std::int32_t SWP_NOACTIVATE = 0x10;
inline constexpr std::int32_t SWP_SHOWWINDOW = 0x40;

// Places the top-level window `hWnd` (its native window id) in the stacking order:
// HWND_TOPMOST keeps it above all ordinary windows, HWND_NOTOPMOST makes it ordinary again.
// On X11 this asks the window manager to add or remove _NET_WM_STATE_ABOVE, which changes the
// stacking and nothing else: the window is not activated, and it keeps its place and size,
// which the window manager owns there (the caller passes the window's own rectangle, so there
// is nothing to move). Returns non-zero when the request was sent; 0 where the window system
// offers no such stacking (then nothing happens).
std::int32_t SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter, std::int32_t x,
                          std::int32_t y, std::int32_t cx, std::int32_t cy, std::int32_t wFlags);

}  // namespace Module1
