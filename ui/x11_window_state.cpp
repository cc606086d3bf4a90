/*
 * Sets the EWMH skip-taskbar state on an X11 window through xcb. Atom interns the two atom names,
 * HasState reads the window's _NET_WM_STATE list, and SkipTaskbar appends the state only when it
 * is missing, then flushes. Reply owns each xcb reply and frees it with std::free.
 */
#include "ui/x11_window_state.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tarvolin::ui {

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  // A failed request gives a null reply; it is reported as XCB_ATOM_NONE, which makes SkipTaskbar
  // give up.
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool HasState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t net_wm_state,
              xcb_atom_t state) {
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, net_wm_state, XCB_ATOM_ATOM, 0, 1024),
      nullptr));
  // Only a list of 32-bit atoms is read; the request asks for at most 1024 32-bit units, so states
  // beyond that are not seen.
  if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) return false;
  const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / int{sizeof(xcb_atom_t)};
  for (int i = 0; i < count; ++i) {
    if (states[i] == state) return true;
  }
  return false;
}

}  // namespace

void SkipTaskbar(QWidget* window) {
  if (qGuiApp == nullptr || QGuiApplication::platformName() != "xcb") return;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t net_wm_state = Atom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip_taskbar = Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (net_wm_state == XCB_ATOM_NONE || skip_taskbar == XCB_ATOM_NONE) return;

  // Before the window is mapped the state is its own property; Qt merges
  // its own states into it when it maps the window.
  if (!HasState(connection, id, net_wm_state, skip_taskbar)) {
    // Appending keeps the states already set; the check above keeps the state from being listed
    // twice.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, net_wm_state, XCB_ATOM_ATOM, 32, 1,
                        &skip_taskbar);
  }
  // The request is sent now rather than left in xcb's output buffer.
  xcb_flush(connection);
}

}  // namespace tarvolin::ui
