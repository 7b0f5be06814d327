/*
 * Creates a plain X11 window on a given display and maps or unmaps it on request, so that it can
 * take the keyboard focus. Open must succeed before Show or Hide, which use its connection and
 * window; the window stays unmapped until Show. The connection closes with the object.
 */
#include "tests/soak/FocusWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

struct FocusWindow::Connection {
    xcb_connection_t* connection = nullptr;
    ~Connection() {
        if (connection != nullptr)
            xcb_disconnect(connection);
    }
};

FocusWindow::FocusWindow() : fX(std::make_unique<Connection>()) {}
FocusWindow::~FocusWindow() = default;

bool FocusWindow::Open(const std::string& display, std::string* error) {
    fX->connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the error is asked for separately, and
    // the destructor still disconnects it.
    if (xcb_connection_has_error(fX->connection)) {
        *error = "cannot connect to " + display;
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fX->connection)).data;
    const xcb_window_t window = xcb_generate_id(fX->connection);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(fX->connection, XCB_COPY_FROM_PARENT, window, screen->root, 860, 640, 150,
                      100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      values);
    // WM_CLASS is two strings, each with its terminator, hence sizeof here and strlen for the
    // title.
    const char wmClass[] = "soak-focus\0SoakFocus";
    xcb_change_property(fX->connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    const char title[] = "soak focus";
    xcb_change_property(fX->connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, std::strlen(title), title);
    fWindow = window;
    return xcb_flush(fX->connection) > 0;
}

void FocusWindow::Show() {
    xcb_map_window(fX->connection, xcb_window_t(fWindow));
    // A round trip, so that the window is there before the desktop is asked to focus it.
    free(xcb_get_input_focus_reply(fX->connection, xcb_get_input_focus(fX->connection), nullptr));
}

void FocusWindow::Hide() {
    xcb_unmap_window(fX->connection, xcb_window_t(fWindow));
    // The reply shows that the server has handled the unmap before this returns.
    free(xcb_get_input_focus_reply(fX->connection, xcb_get_input_focus(fX->connection), nullptr));
}
