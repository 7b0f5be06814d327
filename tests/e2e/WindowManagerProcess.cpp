/*
 * Runs openbox on a test's X server and talks to it as an ordinary X client. Start launches the
 * process, then polls the root window's properties until the manager has announced itself and its
 * start-up command has run; when that fails it stops the process again. The two frame queries
 * share one helper, which opens a connection of its own for each question, so they need only the
 * display's name and no state from Start.
 */
#include "tests/e2e/WindowManagerProcess.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr const char* kOpenbox = "/usr/bin/openbox";

// Creates the atom when the server does not know it yet, and waits for the reply; a failed request
// gives XCB_ATOM_NONE.
xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window a 32-bit WINDOW property of `window` names; 0 when it has none.
xcb_window_t WindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    // The length is counted in 32-bit units, so 1 asks for the four bytes of one window id. A
    // property of another type comes back without a value and fails the length check below.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t result = 0;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        result = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return result;
}

// Takes any property type, so both STRING and UTF8_STRING work. At most 256 units of four bytes
// are read, which cuts a longer text at 1024 bytes. The value has no terminating zero, so its
// length must be passed along.
std::string StringProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string result;
    if (reply != nullptr && reply->format == 8)
        result.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                      size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return result;
}

} // namespace

bool WindowManagerProcess::Available() {
    return access(kOpenbox, X_OK) == 0;
}

bool WindowManagerProcess::Start(const std::string& display, const std::string& dir,
                                 std::string* error) {
    // The names are appended directly, so dir must end in '/'.
    const std::string home = dir + "wm-home";
    mkdir(home.c_str(), 0700);
    // Its own configuration directories: openbox then reads the system's default
    // configuration, never a user's, and writes nothing outside the test's directory.
    const std::vector<std::string> settings = {"DISPLAY=" + display,
                                               "HOME=" + home,
                                               "XDG_CONFIG_HOME=" + home,
                                               "XDG_CACHE_HOME=" + home,
                                               "XDG_DATA_HOME=" + home,
                                               "SESSION_MANAGER",
                                               "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    // The check window appears while openbox is still starting, and a window mapped then
    // may be lost: it runs the start-up command once it has begun taking requests.
    const std::string ready = dir + "wm-ready";
    if (!fProcess.Start(kOpenbox, settings, dir + "openbox.log", error,
                        {"--sm-disable", "--startup", "/usr/bin/touch " + ready}))
        return false;

    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns a connection object even on failure, and that object too must be given
    // back with xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        *error = "cannot connect to " + display;
        Stop();
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = Intern(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t netName = Intern(c, "_NET_WM_NAME");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool managing = false;
    int status = 0;
    // The zero timeout only asks whether openbox has ended, so an early exit breaks the wait at
    // once instead of using up the ten seconds.
    while (!managing && !fProcess.WaitForExit(std::chrono::milliseconds(0), &status) &&
           std::chrono::steady_clock::now() < deadline) {
        const xcb_window_t child = WindowProperty(c, root, check);
        // The window named by the root must name itself as well. A property left on the root by a
        // manager that has gone fails this, since its window no longer exists and reads as 0. The
        // file then shows that the start-up command has run.
        managing = child != 0 && WindowProperty(c, child, check) == child &&
                   access(ready.c_str(), F_OK) == 0;
        if (managing)
            fName = StringProperty(c, child, netName);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    xcb_disconnect(c);
    if (!managing) {
        *error = "openbox did not start managing windows; it said:\n" + fProcess.Log();
        Stop();
        return false;
    }
    return true;
}

namespace {

// Asks the manager on `display` for the frame of an unmapped window of its own, with
// fixed size hints of width x height unless those are 0; its answer (left, right, top,
// bottom), or nothing when it does not answer within the timeout.
std::optional<WindowManagerProcess::Frame>
AskForFrame(const std::string& display, int width, int height, std::chrono::milliseconds timeout) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t request = Intern(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Intern(c, "_NET_FRAME_EXTENTS");
    // An unmapped window of its own, which the manager answers for and leaves alone.
    const xcb_window_t window = xcb_generate_id(c);
    // Selected when the window is created, before the request goes out, so the property change
    // that carries the answer cannot be missed.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // X refuses a window with a zero side, so a query without a size uses 1 x 1.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, uint16_t(std::max(width, 1)),
                      uint16_t(std::max(height, 1)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    if (width > 0 && height > 0) {
        // WM_NORMAL_HINTS: a minimum and a maximum size, both this one.
        uint32_t hints[18] = {16 | 32};
        // For 300 x 200, words 5 and 7 (minimum and maximum width) hold 300, and words 6 and 8
        // (the heights) hold 200.
        hints[5] = hints[7] = uint32_t(width);
        hints[6] = hints[8] = uint32_t(height);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // Sent to the root with the substructure masks, because the window manager is the client that
    // selects redirection there; the window itself is named inside the message.
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Requests wait in xcb's buffer and polling for events does not send them; without the flush
    // the loop could wait for an answer to a question never sent.
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline &&
           !xcb_connection_has_error(c)) {
        // Empties xcb's own queue before sleeping: events already read from the socket would not
        // wake poll.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The mask drops the bit that marks events sent by a client. The atom must be compared
            // too, as setting the size hints above also causes a property event on this window.
            answered |= (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                        reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == extents;
            std::free(event);
        }
        if (!answered) {
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            // Sleeps at most 10 ms at a time, so the deadline is checked again even when the
            // server stays silent.
            poll(&p, 1, 10);
        }
    }
    std::optional<WindowManagerProcess::Frame> frame;
    if (answered) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        // Four 32-bit values make 16 bytes; anything shorter counts as no answer.
        if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            frame = WindowManagerProcess::Frame{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
        }
        std::free(reply);
    }
    // Closing the connection also destroys the window, so it needs no request of its own.
    xcb_disconnect(c);
    return frame;
}

} // namespace

// The X server delivers events to a client in order, so an answer means the manager has worked its
// way to this request, past what was queued before it. The size 0 x 0 leaves out the size hints.
bool WindowManagerProcess::WaitUntilIdle(const std::string& display,
                                         std::chrono::milliseconds timeout) {
    return AskForFrame(display, 0, 0, timeout).has_value();
}

// The hints let the manager choose the frame it gives a window that cannot be resized. They are
// set only when both sides are above 0; otherwise this asks the same as WaitUntilIdle.
std::optional<WindowManagerProcess::Frame>
WindowManagerProcess::FixedWindowFrame(const std::string& display, int width, int height,
                                       std::chrono::milliseconds timeout) {
    return AskForFrame(display, width, height, timeout);
}

// Start also calls this on its failure paths once the process is running, so a failed start leaves
// no manager behind.
void WindowManagerProcess::Stop() {
    fProcess.Kill();
}
