/*
 * Interns the atoms for the tests' xcb clients and obtains a server timestamp by provoking a
 * property event. ServerTime loads its own set of atoms, so it needs no earlier Load.
 */
#include "tests/e2e/XcbAtoms.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

void XcbAtoms::Load(xcb_connection_t* c) {
    struct Name {
        xcb_atom_t* atom;
        const char* name;
    };
    const Name names[] = {{&clipboard, "CLIPBOARD"},    {&targets, "TARGETS"},
                          {&utf8String, "UTF8_STRING"}, {&incr, "INCR"},
                          {&transfer, "E2E_TRANSFER"},  {&timestamp, "E2E_TIMESTAMP"}};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    // All requests go out before the first reply is awaited; asking and waiting in one loop would
    // cost a round trip per atom.
    for (size_t i = 0; i < std::size(names); i++)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i].name)), names[i].name);
    for (size_t i = 0; i < std::size(names); i++) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        *names[i].atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
}

xcb_timestamp_t ServerTime(xcb_connection_t* c, xcb_window_t window) {
    XcbAtoms atoms;
    atoms.Load(c);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, atoms.timestamp, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c);
    // Other events arriving meanwhile are taken off the queue and discarded.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool found =
            (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == atoms.timestamp;
        const xcb_timestamp_t time =
            found ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
        std::free(event);
        if (found)
            return time;
    }
    // Reached when the connection breaks.
    return XCB_CURRENT_TIME;
}
