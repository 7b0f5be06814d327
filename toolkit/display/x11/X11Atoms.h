#pragma once

#include <xcb/xproto.h>

// The atoms the X11 display uses, interned in one round trip.
struct X11Atoms {
    xcb_atom_t WM_PROTOCOLS, WM_DELETE_WINDOW, WM_TAKE_FOCUS, WM_CLIENT_MACHINE, UTF8_STRING,
        _NET_WM_NAME, _NET_WM_PID, _NET_WM_PING, _NET_WM_ICON, _NET_WM_WINDOW_TYPE,
        _NET_WM_WINDOW_TYPE_NORMAL, _NET_WM_WINDOW_TYPE_DIALOG, _NET_WM_WINDOW_TYPE_TOOLTIP,
        _NET_WM_STATE, _NET_WM_STATE_MODAL, _NET_WM_STATE_ABOVE, _NET_WM_STATE_SKIP_TASKBAR,
        _NET_WM_STATE_SKIP_PAGER, _NET_ACTIVE_WINDOW, _NET_SUPPORTING_WM_CHECK, _NET_WORKAREA,
        _NET_CURRENT_DESKTOP, _NET_STARTUP_ID, _NET_STARTUP_INFO_BEGIN, _NET_STARTUP_INFO,
        CLIPBOARD, TARGETS, TEXT, INCR, TEXT_PLAIN_UTF8, ATOMARIUM_CLIPBOARD, ATOMARIUM_TIME;

    // False when the server did not answer (a broken connection).
    bool Intern(xcb_connection_t* connection);
};
