#pragma once

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

// The tests' own view of the X server, over the Qt application's X11 connection: for tests
// that read or set window properties beside the window under test.
namespace testsupport::x11 {

inline xcb_connection_t* Connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_window_t Root() {
  return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

// The atom of `name`, made if it does not exist yet; XCB_ATOM_NONE when the server fails.
inline xcb_atom_t Atom(const char* name) {
  auto* reply = xcb_intern_atom_reply(
      Connection(),
      xcb_intern_atom(Connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace testsupport::x11
