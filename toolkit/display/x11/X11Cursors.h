#pragma once

#include "toolkit/display/DisplayPointerShape.h"
#include "toolkit/support/PixelScale.h"

#include <xcb/xcb.h>

#include <map>
#include <string>
#include <utility>

// The X cursors of the pointer's shapes, made on first use at each size from the user's
// cursor theme through the RENDER extension and kept until the display closes. Where the
// theme has no such cursor, or the server no RENDER, the core cursor font's is used.
// Display thread only.
class X11Cursors {
public:
    // `logicalSize` is the theme's size at scale 1 (CursorImage::ThemeSize), `theme` its
    // name (CursorImage::ThemeName).
    X11Cursors(xcb_connection_t* c, xcb_window_t root, int logicalSize, std::string theme);
    ~X11Cursors();
    X11Cursors(const X11Cursors&) = delete;
    X11Cursors& operator=(const X11Cursors&) = delete;

    // The cursor of `shape` for a window drawn at `scale`; XCB_NONE when none can be
    // made, which leaves the parent's.
    xcb_cursor_t Cursor(DisplayPointerShape shape, PixelScale scale);
    int LogicalSize() const { return fLogicalSize; }
    const std::string& Theme() const { return fTheme; }

private:
    xcb_cursor_t FromTheme(DisplayPointerShape shape, int size);
    xcb_cursor_t FromCursorFont(DisplayPointerShape shape);
    uint32 ArgbFormat();

    xcb_connection_t* fConnection;
    xcb_window_t fRoot;
    int fLogicalSize;
    std::string fTheme;
    bool fFormatAsked = false;
    uint32 fArgbFormat = 0; // xcb_render_pictformat_t; 0 without RENDER
    std::map<std::pair<DisplayPointerShape, int>, xcb_cursor_t> fCursors; // by device size
};
