#include "platform/module1.h"

#include <xcb/xcb.h>

#include "platform/x11/window_manager.h"

namespace Module1 {

std::int32_t SetWindowPos(std::int32_t hWnd, std::int32_t hWndInsertAfter, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  xcb_connection_t* connection = platform::x11::Connection();
  if (connection == nullptr || hWnd == 0)
    return 0;
  const xcb_window_t root = platform::x11::Root(connection);
  const xcb_atom_t state = platform::x11::InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t above = platform::x11::InternAtom(connection, "_NET_WM_STATE_ABOVE");
  if (root == XCB_WINDOW_NONE || state == XCB_ATOM_NONE || above == XCB_ATOM_NONE)
    return 0;

  // EWMH: a _NET_WM_STATE client message to the root window; the window manager applies it.
  // Not QWindow::setFlag(Qt::WindowStaysOnTopHint): Qt sends nothing when the window's flags
  // already hold the value asked for, and they do not follow the window manager, so once the
  // window manager has put the window above by itself, clearing the box would leave it there.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(static_cast<std::uint32_t>(hWnd));
  event.type = state;
  event.data.data32[0] = hWndInsertAfter == HWND_TOPMOST ? 1 : 0;  // _NET_WM_STATE_ADD : _REMOVE
  event.data.data32[1] = above;
  event.data.data32[2] = 0;
  event.data.data32[3] = 1;  // the request comes from an ordinary application
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
  return 1;
}

}  // namespace Module1
