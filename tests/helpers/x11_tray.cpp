// SPDX-License-Identifier: MIT
// A desktop's tray at its smallest, for the tests of programs that live in one: it owns the
// screen's tray selection (the freedesktop system tray protocol), says so to the clients, and
// takes the icons that ask to dock into a window of its own. It ends on SIGTERM, as a panel
// does, and its tray goes with it.
//
//   corvane_x11_tray    (on $DISPLAY; prints "ready" once it owns the selection)
#include <time.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile std::sig_atomic_t stop = 0;

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, name.size(), name.c_str()), nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

}  // namespace

int main() {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "corvane_x11_tray: no X server\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;

  // Unmanaged, in a corner, so that no window manager places or decorates it.
  const xcb_window_t tray = xcb_generate_id(c);
  const uint32_t values[] = {screen->black_pixel, 1,
                             XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, tray, screen->root, 0, 0, 128, 24, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, tray);

  const xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
  const xcb_atom_t opcode = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
  const xcb_atom_t manager = atom(c, "MANAGER");
  xcb_set_selection_owner(c, tray, selection, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const bool owns = owner && owner->owner == tray;
  std::free(owner);
  if (!owns) {
    std::fprintf(stderr, "corvane_x11_tray: another tray runs\n");
    return 1;
  }
  // Clients that wait for a tray learn of this one from the root window.
  xcb_client_message_event_t announce = {};
  announce.response_type = XCB_CLIENT_MESSAGE;
  announce.format = 32;
  announce.window = screen->root;
  announce.type = manager;
  announce.data.data32[0] = XCB_CURRENT_TIME;
  announce.data.data32[1] = selection;
  announce.data.data32[2] = tray;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&announce));
  xcb_flush(c);
  std::printf("ready\n");
  std::fflush(stdout);

  std::signal(SIGTERM, [](int) { stop = 1; });
  std::signal(SIGINT, [](int) { stop = 1; });
  int x = 0;
  while (!stop) {
    // Polled, so that a signal ends the loop between events.
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (!event) {
      if (xcb_connection_has_error(c)) return 1;
      struct timespec rest = {0, 20'000'000};
      nanosleep(&rest, nullptr);
      continue;
    }
    if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
      const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
      // SYSTEM_TRAY_REQUEST_DOCK, with the icon's window.
      if (message->type == opcode && message->data.data32[1] == 0) {
        const xcb_window_t icon = message->data.data32[2];
        xcb_reparent_window(c, icon, tray, static_cast<int16_t>(x), 0);
        xcb_map_window(c, icon);
        x += 24;
        xcb_flush(c);
      }
    }
    std::free(event);
  }
  xcb_disconnect(c);
  return 0;
}
