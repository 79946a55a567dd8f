#pragma once

#include <xcb/xcb.h>

#include "platform/x11/window_manager.h"

// The tests' own view of the X server, over the Qt application's X11 connection: for tests
// that read or set window properties beside the window under test. The helpers are the
// product's own; here they are only shorter to call.
namespace testsupport::x11 {

inline xcb_connection_t* Connection() {
  return platform::x11::Connection();
}

inline xcb_window_t Root() {
  return platform::x11::Root(Connection());
}

// The atom of `name`, made if it does not exist yet; XCB_ATOM_NONE when the server fails.
inline xcb_atom_t Atom(const char* name) {
  return platform::x11::InternAtom(Connection(), name);
}

}  // namespace testsupport::x11
