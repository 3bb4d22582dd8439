// SPDX-License-Identifier: MIT
#include "control/splash/on_top.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace corvane::modOnTop {
namespace {

// Asks an X11 window manager to leave the window out of task bars and pagers' lists. Qt has
// no flag for it, but keeps the states set before the window is first shown. Other windowing
// systems leave tool windows out by themselves.
void keepOutOfTaskBars(QWidget& form) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  auto atom = [connection](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
  };
  const xcb_atom_t state = atom("_NET_WM_STATE");
  const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(form.winId()),
                      state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
  xcb_flush(connection);
}

}  // namespace

void MakeTopMost(QWidget& form, const TwipsRect& place, bool topMost) {
  form.setAttribute(Qt::WA_ShowWithoutActivating);
  Qt::WindowFlags flags = form.windowFlags() | Qt::WindowDoesNotAcceptFocus;
  flags.setFlag(Qt::WindowStaysOnTopHint, topMost);
  if (flags != form.windowFlags()) form.setWindowFlags(flags);
  form.setGeometry(twipsToScreenPixels(place));
  // Set on the native window as it will be shown: a change of flags above makes a new one.
  if (!form.isVisible()) keepOutOfTaskBars(form);
  form.show();
}

}  // namespace corvane::modOnTop
