/*
 * Fetches what a selection owner serves by playing the requestor's side of the X selection
 * protocol. Each call builds its own connection and unmapped window, asks the owner to convert the
 * selection into one property of that window, and takes the property from there. A plain text is
 * complete after that single take; an INCR reply starts a loop that waits for a property change,
 * takes the piece and appends it. Conversion must come before taking, and both calls share one
 * event queue, in which events a wait does not want are dropped.
 */
#include "tests/e2e/ClipboardReader.h"

#include "tests/e2e/XcbAtoms.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Holds the connection and window for one read. After a failed connect the window and selection
// stay 0, so callers check Connected() before anything else.
struct Requestor {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    XcbAtoms atoms;
    xcb_atom_t selection = 0;

    Requestor(const std::string& display, XSelection which) {
        c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c))
            return;
        atoms.Load(c);
        selection = SelectionAtom(atoms, which);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        // Without this mask the server would report no property changes on the window, and the
        // wait for INCR pieces would run into its timeout.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        xcb_flush(c);
    }
    // xcb_connect returns an object even when it fails, so disconnecting is right in both cases.
    ~Requestor() { xcb_disconnect(c); }

    bool Connected() const { return !xcb_connection_has_error(c); }

    // The next event that `wanted` accepts, within the timeout; null when none came.
    template <typename Wanted>
    xcb_generic_event_t* WaitFor(std::chrono::milliseconds timeout, Wanted wanted) {
        // Fixed once, so that a stream of unwanted events cannot prolong the wait.
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            // Empties the queue before polling: events xcb has already read from the socket would
            // not wake poll.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if (wanted(event))
                    return event;
                std::free(event);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(c))
                return nullptr;
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            // The cast above rounds down, so 2.7 ms left counts as 2 and poll waits 3 rather than
            // waking early.
            poll(&p, 1, int(left.count()) + 1);
        }
    }

    // Asks the owner to convert into this window's transfer property; false when it
    // refused or did not answer.
    bool Convert(xcb_atom_t target, std::chrono::milliseconds timeout, std::string* problem) {
        xcb_convert_selection(c, window, selection, target, atoms.transfer, XCB_CURRENT_TIME);
        xcb_flush(c);
        xcb_generic_event_t* event = WaitFor(timeout, [](xcb_generic_event_t* e) {
            // The owner sends this event through SendEvent, which sets the top bit: 159 & 0x7f
            // gives 31, SelectionNotify.
            return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
        });
        if (event == nullptr) {
            *problem = "no SelectionNotify in time";
            return false;
        }
        const bool converted =
            reinterpret_cast<xcb_selection_notify_event_t*>(event)->property != XCB_ATOM_NONE;
        std::free(event);
        if (!converted)
            *problem = "the owner refused (or there is none)";
        return converted;
    }

    // Takes the transfer property whole and deletes it, which asks an INCR owner for the
    // next piece.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> Take() {
        // The server deletes a property only when the read reaches its end, hence the huge length,
        // counted in units of 4 bytes.
        return {
            xcb_get_property_reply(c,
                                   xcb_get_property(c, 1, window, atoms.transfer,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr),
            &std::free};
    }
};

} // namespace

ClipboardReader::Result ClipboardReader::Read(const std::string& display,
                                              std::chrono::milliseconds timeout, XSelection which) {
    Result result;
    Requestor r(display, which);
    if (!r.Connected()) {
        result.problem = "cannot connect to " + display;
        return result;
    }
    if (!r.Convert(r.atoms.utf8String, timeout, &result.problem))
        return result;
    auto first = r.Take();
    if (!first) {
        result.problem = "the property could not be read";
        return result;
    }
    if (first->type != r.atoms.incr) {
        if (first->type != r.atoms.utf8String) {
            result.problem = "the property is not UTF8_STRING";
            return result;
        }
        // An empty selection still gives a text, "", distinct from the nullopt of a failure.
        result.text.emplace(static_cast<const char*>(xcb_get_property_value(first.get())),
                            size_t(xcb_get_property_value_length(first.get())));
        return result;
    }

    // INCR: the deletion above asked for the first piece; an empty piece ends it.
    result.incr = true;
    std::string text;
    for (;;) {
        xcb_generic_event_t* event = r.WaitFor(timeout, [&](xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            // Taking a property raises a notice too, with the state Delete; accepting it would
            // read the property before the next piece is there.
            return p->atom == r.atoms.transfer && p->state == XCB_PROPERTY_NEW_VALUE;
        });
        if (event == nullptr) {
            result.problem = "an INCR piece did not come in time after " +
                             std::to_string(text.size()) + " bytes";
            return result;
        }
        std::free(event);
        auto piece = r.Take();
        if (!piece) {
            result.problem = "an INCR piece could not be read";
            return result;
        }
        const int length = xcb_get_property_value_length(piece.get());
        if (length == 0)
            break;
        text.append(static_cast<const char*>(xcb_get_property_value(piece.get())), size_t(length));
    }
    // Set only after the last piece, so a transfer that breaks off leaves no partial text.
    result.text = std::move(text);
    return result;
}

std::vector<std::string> ClipboardReader::Targets(const std::string& display,
                                                  std::chrono::milliseconds timeout) {
    std::vector<std::string> names;
    Requestor r(display, XSelection::Clipboard);
    std::string problem;
    if (!r.Connected() || !r.Convert(r.atoms.targets, timeout, &problem))
        return names;
    auto reply = r.Take();
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes 4: 20 bytes are 5 targets.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; i++) {
        xcb_get_atom_name_reply_t* name =
            xcb_get_atom_name_reply(r.c, xcb_get_atom_name(r.c, atoms[i]), nullptr);
        // An atom the server cannot name is skipped; the name has no terminating zero, so its
        // length is passed along.
        if (name != nullptr)
            names.emplace_back(xcb_get_atom_name_name(name),
                               size_t(xcb_get_atom_name_name_length(name)));
        std::free(name);
    }
    return names;
}
