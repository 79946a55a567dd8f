#include "platform/x11/window_manager.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace platform::x11 {
namespace {

// The values of a property of 32-bit items of `type` (at most 1024 of them).
std::vector<std::uint32_t> ReadList(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t property, xcb_atom_t type) {
  std::vector<std::uint32_t> values;
  if (property == XCB_ATOM_NONE)
    return values;
  // A window that has gone answers with an error, taken here so that it is not reported.
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), &error);
  std::free(error);
  if (reply == nullptr)
    return values;
  if (reply->type == type && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

}  // namespace

std::uint32_t Root(xcb_connection_t* connection) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  return screen == nullptr ? xcb_window_t{XCB_WINDOW_NONE} : screen->root;
}

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 == nullptr ? nullptr : x11->connection();
}

std::uint32_t InternAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr)
    return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

WindowManagerFacts ReadWindowManagerFacts() {
  WindowManagerFacts facts;
  xcb_connection_t* connection = Connection();
  if (connection == nullptr)
    return facts;
  facts.x11 = true;
  const xcb_window_t root = Root(connection);
  const xcb_atom_t check = InternAtom(connection, "_NET_SUPPORTING_WM_CHECK");
  const std::vector<std::uint32_t> named = ReadList(connection, root, check, XCB_ATOM_WINDOW);
  if (!named.empty()) {
    const std::vector<std::uint32_t> itself =
        ReadList(connection, named.front(), check, XCB_ATOM_WINDOW);
    facts.windowManager = !itself.empty() && itself.front() == named.front();
  }
  facts.supported =
      ReadList(connection, root, InternAtom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
  facts.above = InternAtom(connection, "_NET_WM_STATE_ABOVE");
  return facts;
}

std::vector<std::uint32_t> ReadWindowState(std::uint32_t window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || window == XCB_WINDOW_NONE)
    return {};
  return ReadList(connection, window, InternAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM);
}

}  // namespace platform::x11
