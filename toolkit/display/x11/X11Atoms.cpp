/*
 * Fills the atom members in two passes over one table that pairs each member's address with the
 * name sent to the server. All requests go out before the first reply is awaited, so the wait
 * doesn't grow by a round trip per name.
 */
#include "toolkit/display/x11/X11Atoms.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

bool X11Atoms::Intern(xcb_connection_t* connection) {
    // A new atom needs a row here as well as its member: the struct sets no initial values, so a
    // member without a row stays indeterminate. The string is what the server sees and may differ
    // from the member, as TEXT_PLAIN_UTF8 does.
    std::pair<xcb_atom_t*, const char*> names[] = {
        {&WM_PROTOCOLS, "WM_PROTOCOLS"},
        {&WM_DELETE_WINDOW, "WM_DELETE_WINDOW"},
        {&WM_TAKE_FOCUS, "WM_TAKE_FOCUS"},
        {&WM_CLIENT_MACHINE, "WM_CLIENT_MACHINE"},
        {&UTF8_STRING, "UTF8_STRING"},
        {&_NET_WM_NAME, "_NET_WM_NAME"},
        {&_NET_WM_PID, "_NET_WM_PID"},
        {&_NET_WM_PING, "_NET_WM_PING"},
        {&_NET_WM_ICON, "_NET_WM_ICON"},
        {&_NET_WM_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE"},
        {&_NET_WM_WINDOW_TYPE_NORMAL, "_NET_WM_WINDOW_TYPE_NORMAL"},
        {&_NET_WM_WINDOW_TYPE_DIALOG, "_NET_WM_WINDOW_TYPE_DIALOG"},
        {&_NET_WM_WINDOW_TYPE_TOOLTIP, "_NET_WM_WINDOW_TYPE_TOOLTIP"},
        {&_NET_WM_STATE, "_NET_WM_STATE"},
        {&_NET_WM_STATE_MODAL, "_NET_WM_STATE_MODAL"},
        {&_NET_WM_STATE_ABOVE, "_NET_WM_STATE_ABOVE"},
        {&_NET_WM_STATE_SKIP_TASKBAR, "_NET_WM_STATE_SKIP_TASKBAR"},
        {&_NET_WM_STATE_SKIP_PAGER, "_NET_WM_STATE_SKIP_PAGER"},
        {&_NET_ACTIVE_WINDOW, "_NET_ACTIVE_WINDOW"},
        {&_NET_SUPPORTING_WM_CHECK, "_NET_SUPPORTING_WM_CHECK"},
        {&_NET_WORKAREA, "_NET_WORKAREA"},
        {&_NET_CURRENT_DESKTOP, "_NET_CURRENT_DESKTOP"},
        {&_NET_STARTUP_ID, "_NET_STARTUP_ID"},
        {&_NET_STARTUP_INFO_BEGIN, "_NET_STARTUP_INFO_BEGIN"},
        {&_NET_STARTUP_INFO, "_NET_STARTUP_INFO"},
        {&CLIPBOARD, "CLIPBOARD"},
        {&TARGETS, "TARGETS"},
        {&TEXT, "TEXT"},
        {&INCR, "INCR"},
        {&TEXT_PLAIN_UTF8, "text/plain;charset=utf-8"},
        {&ATOMARIUM_CLIPBOARD, "_ATOMARIUM_CLIPBOARD"},
        {&ATOMARIUM_PRIMARY, "_ATOMARIUM_PRIMARY"},
        {&ATOMARIUM_TIME, "_ATOMARIUM_TIME"},
        {&_NET_SUPPORTED, "_NET_SUPPORTED"},
        {&_NET_REQUEST_FRAME_EXTENTS, "_NET_REQUEST_FRAME_EXTENTS"},
        {&_NET_FRAME_EXTENTS, "_NET_FRAME_EXTENTS"},
    };
    constexpr size_t kCount = sizeof names / sizeof names[0];
    xcb_intern_atom_cookie_t cookies[kCount];
    // The 0 is only_if_exists: the server creates a name it lacks, so a valid atom doesn't show
    // that a window manager supports the feature.
    for (size_t i = 0; i < kCount; i++)
        cookies[i] =
            xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i].second)), names[i].second);
    bool ok = true;
    // A failure doesn't end the loop: the remaining replies are still collected, and each listed
    // member ends as an atom or XCB_ATOM_NONE.
    for (size_t i = 0; i < kCount; i++) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        *names[i].first = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        ok = ok && reply != nullptr;
        // xcb hands over the reply's memory; freeing null after a failure does nothing.
        std::free(reply);
    }
    return ok;
}
