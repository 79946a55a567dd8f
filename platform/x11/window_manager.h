#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/keep_on_top.h"

struct xcb_connection_t;

// Reading what the X11 window manager says, over Qt's own X11 connection.
namespace platform::x11 {

// Qt's connection, or null when the program does not run on X11.
xcb_connection_t* Connection();

// The root window of the connection's first screen; 0 when there is none.
std::uint32_t Root(xcb_connection_t* connection);

// The atom of `name`, made if it does not exist yet; 0 when the server does not answer.
std::uint32_t InternAtom(xcb_connection_t* connection, const char* name);

// The root window's account of the window manager. A _NET_SUPPORTING_WM_CHECK counts only when
// the window it names repeats it about itself (EWMH), so one left behind by a window manager
// that has gone does not.
WindowManagerFacts ReadWindowManagerFacts();

// The atoms of the window's _NET_WM_STATE (empty when it has none, or not on X11).
std::vector<std::uint32_t> ReadWindowState(std::uint32_t window);

}  // namespace platform::x11
