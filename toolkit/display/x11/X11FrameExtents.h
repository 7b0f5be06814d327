#pragma once

#include "toolkit/display/WindowManagerModel.h"
#include "toolkit/support/SupportDefs.h"

#include <xcb/xcb.h>

#include <map>
#include <optional>
#include <vector>

// What the window manager's frame adds around each of the program's windows, learnt
// before a window is mapped where the manager offers that: the program asks with a
// _NET_REQUEST_FRAME_EXTENTS message and the manager answers by setting
// _NET_FRAME_EXTENTS on the window, as it does again whenever the frame changes (another
// theme). A window waits for the answer only while a manager that says it answers
// (_NET_SUPPORTED) is there, and at most kPatience; a manager that let one wait that long
// is not asked again until it says anew what it supports. Display thread only.
class X11FrameExtents {
public:
    using Frame = WindowManagerModel::FrameExtents;

    X11FrameExtents(xcb_connection_t* c, xcb_window_t root, xcb_atom_t supported,
                    xcb_atom_t request, xcb_atom_t extents);
    ~X11FrameExtents();

    X11FrameExtents(const X11FrameExtents&) = delete;
    X11FrameExtents& operator=(const X11FrameExtents&) = delete;

    // Reads again what the window manager supports (its _NET_SUPPORTED changed). The
    // answer is taken when first needed, so that asking costs no wait of its own.
    void CheckSupport();
    // Asks for the frame of `xid`, a window not yet mapped; from now until the answer or
    // `now` + kPatience it waits. Nothing is asked without a manager that answers.
    void Request(xcb_window_t xid, bigtime_t now);
    bool Waiting(xcb_window_t xid) const { return fWaiting.count(xid) != 0; }
    // The frame _NET_FRAME_EXTENTS of `xid` holds now, the end of its wait; nothing when
    // the property holds none.
    std::optional<Frame> Read(xcb_window_t xid);
    // When the first wait ends; 0 when none waits.
    bigtime_t NextDeadline() const;
    // Ends the waits whose time is up; the windows they held back.
    std::vector<xcb_window_t> Expire(bigtime_t now);
    // The window has gone.
    void Forget(xcb_window_t xid) { fWaiting.erase(xid); }

    xcb_atom_t Atom() const { return fExtents; }

    // Long enough for a busy manager on a loaded machine, short enough that a manager
    // that does not answer delays the window unnoticeably.
    static constexpr bigtime_t kPatience = 50'000;

private:
    bool Supported();

    xcb_connection_t* fConnection;
    xcb_window_t fRoot;
    xcb_atom_t fSupportedAtom, fRequest, fExtents;
    std::optional<xcb_get_property_cookie_t> fSupportCookie;
    bool fSupported = false;
    std::map<xcb_window_t, bigtime_t> fWaiting; // window -> when its wait ends
};
