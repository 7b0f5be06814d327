/*
 * Works from one pending property query and a map of deadlines, on a connection it borrows and
 * does not close. CheckSupport sends the query; the first Request after it collects the reply
 * through Supported, which caches the verdict. Request then messages the root and enters the
 * window in the map, from which Read, Forget or Expire removes it. Expire also clears the verdict,
 * so later Requests do nothing until a new CheckSupport reply is read.
 */
#include "toolkit/display/x11/X11FrameExtents.h"

#include <algorithm>
#include <cstdlib>

X11FrameExtents::X11FrameExtents(xcb_connection_t* c, xcb_window_t root, xcb_atom_t supported,
                                 xcb_atom_t request, xcb_atom_t extents)
    : fConnection(c), fRoot(root), fSupportedAtom(supported), fRequest(request), fExtents(extents) {
    CheckSupport();
}

X11FrameExtents::~X11FrameExtents() {
    // The connection must still be open here; xcb would otherwise keep the unclaimed reply queued.
    if (fSupportCookie)
        xcb_discard_reply(fConnection, fSupportCookie->sequence);
}

void X11FrameExtents::CheckSupport() {
    if (fSupportCookie)
        xcb_discard_reply(fConnection, fSupportCookie->sequence);
    fSupportCookie =
        xcb_get_property(fConnection, 0, fRoot, fSupportedAtom, XCB_ATOM_ATOM, 0, 4096);
}

bool X11FrameExtents::Supported() {
    if (!fSupportCookie)
        return fSupported;
    // Blocks if the reply has not arrived yet. A null reply, as after an error, counts as no
    // support.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(fConnection, *fSupportCookie, nullptr);
    fSupportCookie.reset();
    fSupported = false;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes are 3 atoms.
        const int count = xcb_get_property_value_length(reply) / 4;
        fSupported = std::find(atoms, atoms + count, fRequest) != atoms + count;
    }
    std::free(reply);
    return fSupported;
}

void X11FrameExtents::Request(xcb_window_t xid, bigtime_t now) {
    if (!Supported())
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xid;
    message.type = fRequest;
    xcb_send_event(fConnection, 0, fRoot,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // Asking again for the same window restarts its wait: at 1'000'000 the deadline becomes
    // 1'050'000.
    fWaiting[xid] = now + kPatience;
}

std::optional<X11FrameExtents::Frame> X11FrameExtents::Read(xcb_window_t xid) {
    fWaiting.erase(xid);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        fConnection, xcb_get_property(fConnection, 0, xid, fExtents, XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::optional<Frame> frame;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 16) {
        // left, right, top, bottom; within what a screen could hold, whatever was written.
        const auto* v = static_cast<const uint32*>(xcb_get_property_value(reply));
        // Clamped while still unsigned, so 4294967295 becomes 32767 and not -1.
        const auto side = [v](int i) { return int(std::min<uint32>(v[i], 32767)); };
        frame = Frame{side(0), side(1), side(2), side(3)};
    }
    std::free(reply);
    return frame;
}

bigtime_t X11FrameExtents::NextDeadline() const {
    bigtime_t first = 0;
    for (const auto& [xid, deadline] : fWaiting)
        if (first == 0 || deadline < first)
            first = deadline;
    return first;
}

std::vector<xcb_window_t> X11FrameExtents::Expire(bigtime_t now) {
    std::vector<xcb_window_t> ended;
    for (auto it = fWaiting.begin(); it != fWaiting.end();) {
        // A deadline equal to now has passed, so a caller that wakes exactly at NextDeadline ends
        // that wait instead of finding it still pending.
        if (it->second > now) {
            ++it;
            continue;
        }
        ended.push_back(it->first);
        it = fWaiting.erase(it);
    }
    // A manager that let a window wait that long does not answer: the next windows do
    // without a frame rather than wait as well.
    if (!ended.empty())
        fSupported = false;
    return ended;
}
