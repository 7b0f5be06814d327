/*
 * Drives an X server through XCB for display tests, over two connections. The main one, set up by
 * Open, carries the queries, the settings manager and the paste side; the second belongs to the
 * clipboard owner, and Serve handles its events on a separate thread. Queries send a request and
 * block for its reply, and a null reply turns into an empty or marked value. Changes that a test
 * relies on at once end in a round trip to the server. Open has to come first, since the other
 * calls use the connection, root and display name it stores.
 */
#include "tests/display/X11TestClient.h"

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Owns a reply, which XCB allocates with malloc and leaves to the caller to free. T is deduced
// from the reply call, and null is accepted, so each user tests the object before reading through
// it.
template <typename T>
struct Freed {
    T* p;
    explicit Freed(T* reply) : p(reply) {}
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Creates the atom if the server lacks it (the 0 is only_if_exists). It takes the connection as a
// parameter because the owner's thread looks up atoms on its own one.
xcb_atom_t InternOn(xcb_connection_t* c, const char* name) {
    Freed reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name),
                                      nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// An unmapped InputOnly window is enough to hold properties and own selections. Property changes
// are selected at creation because an incremental paste learns of each chunk through them.
xcb_window_t MakeWindow(xcb_connection_t* c, xcb_window_t root) {
    xcb_window_t w = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    return w;
}

// The next event within the time left, or null.
xcb_generic_event_t* NextEvent(xcb_connection_t* c,
                               std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The queue is looked at before the socket is waited on: XCB may have read events in while
        // it waited for some reply, and poll would not report those again.
        if (xcb_generic_event_t* e = xcb_poll_for_event(c))
            return e;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a whole millisecond left counts as expired. This also keeps a negative
        // timeout, which means no limit, away from poll.
        if (left.count() <= 0 || xcb_connection_has_error(c))
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        // The result does not matter: after data, a timeout or a signal the loop checks the queue
        // and the clock again.
        poll(&fd, 1, int(left.count()));
    }
}

} // namespace

X11TestClient::~X11TestClient() {
    // The order matters: the flag lets Serve leave its loop, the join waits for that, and only
    // then may the connection it uses be closed.
    fStop = true;
    if (fOwnerThread.joinable())
        fOwnerThread.join();
    if (fOwnerConnection)
        xcb_disconnect(fOwnerConnection);
    if (fConnection)
        xcb_disconnect(fConnection);
}

bool X11TestClient::Open(const std::string& displayName) {
    fDisplayName = displayName;
    // xcb_connect returns an object even when it fails, so the error has to be asked for. The
    // failed connection stays in fConnection and the destructor releases it.
    fConnection = xcb_connect(displayName.c_str(), nullptr);
    if (xcb_connection_has_error(fConnection))
        return false;
    fRoot = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data->root;
    fWindow = MakeWindow(fConnection, fRoot);
    xcb_flush(fConnection);
    return true;
}

xcb_atom_t X11TestClient::Atom(const char* name) {
    return InternOn(fConnection, name);
}

std::string X11TestClient::AtomName(xcb_atom_t atom) {
    Freed reply(
        xcb_get_atom_name_reply(fConnection, xcb_get_atom_name(fConnection, atom), nullptr));
    if (!reply)
        return {};
    return std::string(xcb_get_atom_name_name(reply.p),
                       size_t(xcb_get_atom_name_name_length(reply.p)));
}

std::vector<uint32_t> X11TestClient::Cardinals(xcb_window_t window, const char* property) {
    // The length is counted in 4-byte units, so 1 << 24 allows 64 MiB. An unset property comes
    // back with format 0 and fails the check below, as does one stored as bytes.
    Freed reply(xcb_get_property_reply(fConnection,
                                       xcb_get_property(fConnection, 0, window, Atom(property),
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24),
                                       nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.p));
    // The value length is in bytes here: 12 bytes make 3 items.
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.p) / 4);
}

std::string X11TestClient::Bytes(xcb_window_t window, const char* property) {
    Freed reply(xcb_get_property_reply(fConnection,
                                       xcb_get_property(fConnection, 0, window, Atom(property),
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24),
                                       nullptr));
    if (!reply || reply->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.p)),
                       size_t(xcb_get_property_value_length(reply.p)));
}

bool X11TestClient::OverrideRedirect(xcb_window_t window) {
    Freed reply(xcb_get_window_attributes_reply(
        fConnection, xcb_get_window_attributes(fConnection, window), nullptr));
    return reply && reply->override_redirect;
}

bool X11TestClient::Viewable(xcb_window_t window) {
    Freed reply(xcb_get_window_attributes_reply(
        fConnection, xcb_get_window_attributes(fConnection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_rectangle_t> X11TestClient::InputShape(xcb_window_t window) {
    Freed reply(xcb_shape_get_rectangles_reply(
        fConnection, xcb_shape_get_rectangles(fConnection, window, XCB_SHAPE_SK_INPUT), nullptr));
    // An empty region is a valid answer, so failure is told apart from it by one impossible
    // rectangle.
    if (!reply)
        return {xcb_rectangle_t{-1, -1, 0, 0}};
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply.p);
    return std::vector<xcb_rectangle_t>(r, r + xcb_shape_get_rectangles_rectangles_length(reply.p));
}

void X11TestClient::SetRootResources(const std::string& text) {
    xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, fRoot, XCB_ATOM_RESOURCE_MANAGER,
                        XCB_ATOM_STRING, 8, uint32_t(text.size()), text.data());
    // The focus itself is of no interest. The server handles a connection's requests in order, so
    // this reply proves that the property change before it has been carried out.
    std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
}

void X11TestClient::PublishSettings(const std::string& settings) {
    const xcb_window_t manager = xcb_generate_id(fConnection);
    xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, manager, fRoot, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The settings are in place before the selection is taken, so a client that finds the new
    // owner can read them at once.
    xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, manager, Atom("_XSETTINGS_SETTINGS"),
                        Atom("_XSETTINGS_SETTINGS"), 8, uint32_t(settings.size()), settings.data());
    const xcb_atom_t selection = Atom("_XSETTINGS_S0");
    // Ownership moves while the former manager's window still exists, so a takeover leaves no
    // moment without an owner.
    xcb_set_selection_owner(fConnection, manager, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t news = {};
    news.response_type = XCB_CLIENT_MESSAGE;
    news.format = 32;
    news.window = fRoot;
    news.type = Atom("MANAGER");
    news.data.data32[0] = XCB_CURRENT_TIME;
    news.data.data32[1] = selection;
    news.data.data32[2] = manager;
    // The announcement goes to the clients that selected StructureNotify on the root window.
    xcb_send_event(fConnection, 0, fRoot, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&news));
    // The one before, if any, has lost the selection and ends.
    if (fSettingsWindow)
        xcb_destroy_window(fConnection, fSettingsWindow);
    fSettingsWindow = manager;
    std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
}

void X11TestClient::ChangeSettings(const std::string& settings) {
    // Needs a manager from PublishSettings. Replacing the property sends a PropertyNotify to
    // clients watching that window, with no new MANAGER message.
    xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, fSettingsWindow,
                        Atom("_XSETTINGS_SETTINGS"), Atom("_XSETTINGS_SETTINGS"), 8,
                        uint32_t(settings.size()), settings.data());
    std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
}

void X11TestClient::EndSettings() {
    // The field is cleared along with the window so that a later PublishSettings does not destroy
    // it a second time.
    xcb_destroy_window(fConnection, std::exchange(fSettingsWindow, 0));
    std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
}

std::pair<int, int> X11TestClient::CursorSize() {
    // XFixes expects a client to negotiate the version before its other requests, so this stays
    // ahead of the cursor request.
    Freed version(xcb_xfixes_query_version_reply(
        fConnection, xcb_xfixes_query_version(fConnection, 4, 0), nullptr));
    Freed image(xcb_xfixes_get_cursor_image_reply(
        fConnection, xcb_xfixes_get_cursor_image(fConnection), nullptr));
    if (!version || !image)
        return {0, 0};
    return {image->width, image->height};
}

xcb_rectangle_t X11TestClient::Geometry(xcb_window_t window) {
    Freed geometry(
        xcb_get_geometry_reply(fConnection, xcb_get_geometry(fConnection, window), nullptr));
    // GetGeometry gives a position relative to the parent, which may be a window manager's frame.
    // Translating the window's own origin to the root gives the screen position whatever the
    // nesting.
    Freed place(xcb_translate_coordinates_reply(
        fConnection, xcb_translate_coordinates(fConnection, window, fRoot, 0, 0), nullptr));
    if (!geometry || !place)
        return xcb_rectangle_t{-1, -1, 0, 0};
    return xcb_rectangle_t{place->dst_x, place->dst_y, geometry->width, geometry->height};
}

void X11TestClient::Destroy(xcb_window_t window) {
    xcb_destroy_window(fConnection, window);
    xcb_flush(fConnection);
}

std::vector<uint32_t> X11TestClient::ScreenPixels(int x, int y, int width, int height) {
    Freed reply(
        xcb_get_image_reply(fConnection,
                            xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, fRoot, int16_t(x),
                                          int16_t(y), uint16_t(width), uint16_t(height), ~0u),
                            nullptr));
    std::vector<uint32_t> out;
    // Four bytes a pixel are required: 10 by 5 pixels need 200 bytes, and a 16-bit screen delivers
    // fewer, so the result is empty. A rectangle reaching off the screen gets no reply and ends
    // here too.
    if (!reply || xcb_get_image_data_length(reply.p) < width * height * 4)
        return out;
    out.resize(size_t(width) * height);
    std::memcpy(out.data(), xcb_get_image_data(reply.p), out.size() * 4);
    // The top byte carries no colour on a 24-bit screen, so it is cleared to make pixels
    // comparable.
    for (uint32_t& p : out)
        p &= 0xffffff;
    return out;
}

void X11TestClient::CoverAndUncover(int x, int y, int width, int height) {
    xcb_window_t w = xcb_generate_id(fConnection);
    // Values follow the order of the mask bits: background pixel, then override-redirect, which
    // keeps a window manager from intercepting the map or framing the window.
    const uint32_t values[2] = {0x123456, 1};
    xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, w, fRoot, int16_t(x), int16_t(y),
                      uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(fConnection, w);
    std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
    xcb_destroy_window(fConnection, w);
    std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
}

std::vector<xcb_window_t> X11TestClient::Stacking() {
    Freed reply(xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, fRoot), nullptr));
    if (!reply)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.p);
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(reply.p));
}

// The text, behaviour and chunk size are stored before the thread starts and left alone
// afterwards, so Serve reads them without a lock. Call it once per client, as a running
// std::thread cannot be assigned over. The separate connection keeps the two sides from taking
// each other's events, since PasteClipboard discards those it does not want.
void X11TestClient::OwnClipboard(const std::string& text, Owner behaviour, size_t chunk) {
    fText = text;
    fBehaviour = behaviour;
    fChunk = chunk;
    fOwnerConnection = xcb_connect(fDisplayName.c_str(), nullptr);
    fOwnerWindow = MakeWindow(fOwnerConnection, fRoot);
    const xcb_atom_t clipboard = InternOn(fOwnerConnection, "CLIPBOARD");
    xcb_set_selection_owner(fOwnerConnection, fOwnerWindow, clipboard, XCB_CURRENT_TIME);
    // The answer makes sure the server has carried the request out before the test goes on.
    std::free(xcb_get_selection_owner_reply(
        fOwnerConnection, xcb_get_selection_owner(fOwnerConnection, clipboard), nullptr));
    fOwnerThread = std::thread([this] { Serve(); });
}

bool X11TestClient::OwnsClipboard() {
    Freed reply(xcb_get_selection_owner_reply(
        fConnection, xcb_get_selection_owner(fConnection, Atom("CLIPBOARD")), nullptr));
    // An unowned selection reports owner 0, which would equal fOwnerWindow before OwnClipboard has
    // run; hence the test for 0.
    return reply && fOwnerWindow != 0 && reply->owner == fOwnerWindow;
}

void X11TestClient::Serve() {
    xcb_connection_t* c = fOwnerConnection;
    const xcb_atom_t targets = InternOn(c, "TARGETS");
    const xcb_atom_t utf8 = InternOn(c, "UTF8_STRING");
    const xcb_atom_t incr = InternOn(c, "INCR");
    // One incremental transfer under way; offset is how much of fText has been written so far.
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        size_t offset;
    };
    std::vector<Transfer> transfers;
    auto notify = [c](const xcb_selection_request_event_t* request, xcb_atom_t property) {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = request->time;
        n.requestor = request->requestor;
        n.selection = request->selection;
        n.target = request->target;
        n.property = property;
        // SendEvent takes exactly 32 bytes and the notify struct is shorter, so it is copied into
        // a zeroed buffer.
        char buffer[32] = {};
        std::memcpy(buffer, &n, sizeof n);
        xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    };
    while (!fStop) {
        // The short wait bounds how long the destructor's join takes, as fStop is looked at only
        // between events.
        xcb_generic_event_t* e =
            NextEvent(c, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        if (!e)
            continue;
        // The top bit marks events sent by another client and is masked off before comparing.
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
            fRequests++;
            if (fBehaviour == Owner::Answers) {
                if (r->target == targets) {
                    const xcb_atom_t list[] = {targets, utf8};
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property,
                                        XCB_ATOM_ATOM, 32, 2, list);
                    notify(r, r->property);
                } else if (r->target != utf8) {
                    // Property None tells the requestor that this target is refused.
                    notify(r, XCB_ATOM_NONE);
                } else if (fText.size() <= fChunk) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property, utf8,
                                        8, uint32_t(fText.size()), fText.data());
                    notify(r, r->property);
                } else {
                    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    // Deletions on the requestor's window must be selected before the notify goes
                    // out, or the first one, which asks for the first chunk, could be missed.
                    xcb_change_window_attributes(c, r->requestor, XCB_CW_EVENT_MASK, &mask);
                    const uint32_t size = uint32_t(fText.size());
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property, incr,
                                        32, 1, &size);
                    notify(r, r->property);
                    // Only the total size has been written so far; the text starts when the
                    // requestor deletes that property.
                    transfers.push_back({r->requestor, r->property, 0});
                }
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            // This side's own writes are reported as new values on the same window and must not
            // trigger another chunk.
            if (p->state == XCB_PROPERTY_DELETE) {
                for (size_t i = 0; i < transfers.size(); i++) {
                    Transfer& t = transfers[i];
                    if (t.requestor != p->window || t.property != p->atom)
                        continue;
                    // With 150000 bytes and chunks of 65536, successive deletions get 65536,
                    // 65536, 18928 and then 0 bytes. The empty write tells the requestor that the
                    // text is complete, and the transfer is dropped.
                    const size_t n = std::min(fChunk, fText.size() - t.offset);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.requestor, t.property, utf8, 8,
                                        uint32_t(n), fText.data() + t.offset);
                    t.offset += n;
                    if (n == 0)
                        transfers.erase(transfers.begin() + long(i));
                    // One deletion releases one chunk. After an erase, t no longer refers to this
                    // transfer, so the loop must not go on.
                    break;
                }
            }
        }
        std::free(e);
        xcb_flush(c);
    }
}

std::optional<std::string> X11TestClient::PasteClipboard(int timeoutMs) {
    xcb_connection_t* c = fConnection;
    const xcb_atom_t property = Atom("TEST_PASTE");
    const xcb_atom_t incr = Atom("INCR");
    // One deadline covers the whole paste, chunks included; it is not renewed as data arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Removes whatever an earlier paste left, so that the value read later is the owner's answer
    // to this request.
    xcb_delete_property(c, fWindow, property);
    xcb_convert_selection(c, fWindow, Atom("CLIPBOARD"), Atom("UTF8_STRING"), property,
                          XCB_CURRENT_TIME);
    xcb_flush(c);
    auto take = [&](xcb_atom_t* type) -> std::optional<std::string> {
        // Reads and deletes in one request. For INCR the deletion is what asks the owner for the
        // next chunk.
        Freed reply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, fWindow, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 28),
            nullptr));
        if (!reply)
            return std::nullopt;
        *type = reply->type;
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.p)),
                           size_t(xcb_get_property_value_length(reply.p)));
    };
    for (;;) {
        xcb_generic_event_t* e = NextEvent(c, deadline);
        if (!e)
            return std::nullopt;
        const uint8_t type = e->response_type & 0x7f;
        // Property changes on fWindow arrive here as well, including the owner's first write,
        // which precedes its notify. Skipping them keeps that write from being taken for a chunk
        // below.
        if (type != XCB_SELECTION_NOTIFY) {
            std::free(e);
            continue;
        }
        const bool refused =
            reinterpret_cast<xcb_selection_notify_event_t*>(e)->property == XCB_ATOM_NONE;
        std::free(e);
        if (refused)
            return std::nullopt;
        break;
    }
    xcb_atom_t valueType = 0;
    std::optional<std::string> first = take(&valueType);
    xcb_flush(c);
    // An ordinary value is complete already. For INCR the first value is only a size, so its bytes
    // are dropped, and reading it has already asked for the first chunk.
    if (!first || valueType != incr)
        return first;
    std::string text;
    for (;;) {
        xcb_generic_event_t* e = NextEvent(c, deadline);
        if (!e)
            return std::nullopt;
        auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        // The deletions made by take are reported too, so only a new value of this property counts
        // as a chunk.
        const bool chunk = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                           p->window == fWindow && p->atom == property &&
                           p->state == XCB_PROPERTY_NEW_VALUE;
        std::free(e);
        if (!chunk)
            continue;
        std::optional<std::string> part = take(&valueType);
        xcb_flush(c);
        if (!part)
            return std::nullopt;
        // An empty chunk ends the transfer. Text gathered before a timeout or a failed read is not
        // returned.
        if (part->empty())
            return text;
        text += *part;
    }
}
