/*
 * Owns an X selection and serves its text as UTF-8, whole in one property or in pieces through
 * INCR when it is longer than fIncrAbove. Start takes the selection on the caller's thread, then
 * gives the connection to a thread in Run, which answers requests and sends a further piece each
 * time the requestor deletes the last. Stop wakes that thread through a pipe, joins it and then
 * drops the connection. Text, mode and limit are set before the thread starts and stay unchanged
 * while it runs, so Run reads them without a lock.
 */
#include "tests/e2e/ClipboardOwner.h"

#include "tests/e2e/XcbAtoms.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// A transfer through INCR in progress: the requestor's property takes the next piece
// each time the requestor deletes it.
struct Transfer {
    // Bytes of the text already handed out.
    size_t offset = 0;
    bool finished = false; // the last piece is out; the empty property ends it
};

} // namespace

// Closing the connection also makes the server destroy the window and give up the selection.
struct ClipboardOwner::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    XcbAtoms atoms;
    xcb_atom_t selection = 0;
    // Keyed by window and property, so one requestor can have several transfers running at once.
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers;

    ~Connection() {
        if (c != nullptr)
            xcb_disconnect(c);
    }
};

ClipboardOwner::ClipboardOwner(XSelection which) : fWhich(which) {}

// A std::thread destroyed while joinable ends the process, so the thread is joined first.
ClipboardOwner::~ClipboardOwner() {
    Stop();
}

// Works on a local connection that becomes fX at the end, so an early return closes it and leaves
// fX as it was. After a successful Start, call Stop before the next one. With incrAbove 0 the
// limit follows the server's largest request, counted in units of four bytes: 65535 gives 65535 x
// 4 - 24 = 262116 bytes.
bool ClipboardOwner::Start(const std::string& display, Mode mode, std::string text,
                           std::string* error, size_t incrAbove) {
    auto x = std::make_unique<Connection>();
    x->c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for.
    if (xcb_connection_has_error(x->c)) {
        *error = "cannot connect to " + display;
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x->c)).data;
    x->atoms.Load(x->c);
    x->selection = SelectionAtom(x->atoms, fWhich);
    x->window = xcb_generate_id(x->c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x->c, XCB_COPY_FROM_PARENT, x->window, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // The selection conventions want a real server time instead of CurrentTime, and the server
    // ignores a claim older than the selection's last change.
    const xcb_timestamp_t now = ServerTime(x->c, x->window);
    xcb_set_selection_owner(x->c, x->window, x->selection, now);
    // Taking a selection has no reply, so whether it worked is learnt by asking for the owner.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(x->c, xcb_get_selection_owner(x->c, x->selection), nullptr);
    const bool owns = owner != nullptr && owner->owner == x->window;
    std::free(owner);
    if (!owns) {
        *error = "could not take the selection";
        return false;
    }
    // The largest plain request, less the ChangeProperty header.
    fIncrAbove =
        incrAbove > 0 ? incrAbove : size_t(xcb_get_setup(x->c)->maximum_request_length) * 4 - 24;
    if (pipe2(fWake, O_CLOEXEC) != 0) {
        *error = "pipe failed";
        return false;
    }
    fMode = mode;
    fText = std::move(text);
    fX = std::move(x);
    fThread = std::thread([this] { Run(); });
    return true;
}

void ClipboardOwner::Stop() {
    // A thread that ended by itself, say on a lost connection, is still joinable and takes this
    // path too.
    if (fThread.joinable()) {
        const char byte = 0;
        (void)!write(fWake[1], &byte, 1);
        fThread.join();
    }
    for (int& fd : fWake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    fX.reset();
}

// Asks the server each time, since another client can take the selection at any moment.
bool ClipboardOwner::OwnsClipboard() const {
    if (!fX)
        return false;
    // xcb connections may be used from several threads.
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        fX->c, xcb_get_selection_owner(fX->c, fX->selection), nullptr);
    const bool owns = owner != nullptr && owner->owner == fX->window;
    std::free(owner);
    return owns;
}

void ClipboardOwner::Run() {
    xcb_connection_t* c = fX->c;
    const XcbAtoms& a = fX->atoms;

    // A property of None tells the requestor that it is refused.
    const auto notify = [&](const xcb_selection_request_event_t& request, xcb_atom_t property) {
        xcb_selection_notify_event_t reply{};
        reply.response_type = XCB_SELECTION_NOTIFY;
        reply.time = request.time;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.property = property;
        xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&reply));
    };

    const auto answer = [&](const xcb_selection_request_event_t& request) {
        // Requestors of old name no property; the target is then the property.
        const xcb_atom_t property =
            request.property != XCB_ATOM_NONE ? request.property : request.target;
        if (request.selection != fX->selection) {
            notify(request, XCB_ATOM_NONE);
        } else if (request.target == a.targets) {
            const xcb_atom_t targets[] = {a.targets, a.utf8String};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, 2, targets);
            notify(request, property);
        } else if (request.target != a.utf8String) {
            notify(request, XCB_ATOM_NONE);
        } else if (fText.size() <= fIncrAbove) {
            // The property is filled before the notice goes out, because the requestor reads it on
            // hearing of it.
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, a.utf8String,
                                8, uint32_t(fText.size()), fText.data());
            notify(request, property);
            fTransfersDone++;
        } else {
            // The requestor's deletions of its property pace the pieces; those come as
            // its PropertyNotify events, which this client asks for before it answers.
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
            const uint32_t size = uint32_t(fText.size());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, a.incr, 32,
                                1, &size);
            // A new request for the same window and property starts again from the first byte.
            fX->transfers[{request.requestor, property}] = Transfer{};
            fUsedIncr = true;
            notify(request, property);
        }
        xcb_flush(c);
    };

    // With a limit of 10 and 25 bytes of text, the first four deletions bring pieces of 10, 10, 5
    // and 0 bytes; the fifth, of the empty piece, completes the transfer.
    const auto nextPiece = [&](const xcb_property_notify_event_t& event) {
        auto it = fX->transfers.find({event.window, event.atom});
        // Writing a piece raises a PropertyNotify as well, with another state; it must not trigger
        // the next piece.
        if (it == fX->transfers.end() || event.state != XCB_PROPERTY_DELETE)
            return;
        Transfer& t = it->second;
        if (t.finished) {
            // The empty piece was taken: the transfer is complete.
            fX->transfers.erase(it);
            fTransfersDone++;
            return;
        }
        const size_t length = std::min(fIncrAbove, fText.size() - t.offset);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, event.window, event.atom, a.utf8String, 8,
                            uint32_t(length), fText.data() + t.offset);
        t.offset += length;
        if (length == 0)
            t.finished = true;
        xcb_flush(c);
    };

    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {fWake[0], POLLIN, 0}};
    for (;;) {
        // Events may already sit in xcb's own queue, where poll on the socket cannot see them, so
        // the queue is emptied before sleeping.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks events sent by another client; without it they match the same
            // cases.
            switch (event->response_type & 0x7f) {
            case XCB_SELECTION_REQUEST:
                fRequests++;
                // In another mode the request is counted but the requestor gets no answer.
                if (fMode == Mode::Serve)
                    answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                break;
            case XCB_PROPERTY_NOTIFY:
                nextPiece(*reinterpret_cast<xcb_property_notify_event_t*>(event));
                break;
            default:
                break;
            }
            std::free(event);
        }
        // An empty queue and a broken connection both end the loop above with null; this tells
        // them apart.
        if (xcb_connection_has_error(c))
            return;
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // The byte is left unread, as the thread ends here and Stop closes the pipe.
        if (fds[1].revents != 0)
            return;
    }
}
