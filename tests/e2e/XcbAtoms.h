#pragma once

#include <xcb/xcb.h>

// The atoms the tests' own X clients use, interned in one round trip.
struct XcbAtoms {
    xcb_atom_t clipboard = 0;
    xcb_atom_t targets = 0;
    xcb_atom_t utf8String = 0;
    xcb_atom_t incr = 0;
    xcb_atom_t transfer = 0; // the property a requestor has the text put into
    xcb_atom_t timestamp = 0;

    void Load(xcb_connection_t* c);
};

// Which selection a test's client owns or reads.
enum class XSelection { Clipboard, Primary };

inline xcb_atom_t SelectionAtom(const XcbAtoms& atoms, XSelection which) {
    return which == XSelection::Primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : atoms.clipboard;
}

// The server's time now, read from the PropertyNotify of an empty append to `window`,
// which must select PropertyChange events; what ICCCM asks of a client taking ownership.
xcb_timestamp_t ServerTime(xcb_connection_t* c, xcb_window_t window);
