#pragma once

#include "toolkit/display/Display.h"

#include <map>
#include <utility>

class WaylandRegistry;
struct wl_buffer;
struct wl_cursor_theme;
struct wl_surface;

// The pointer's shapes as cursor surfaces, one for each shape and whole buffer scale,
// made on first use: from the desktop's cursor theme, else from the theme library's
// own, which has an arrow built in. Display thread only.
class WaylandCursors {
public:
    // A pointer shape's cursor at one whole buffer scale.
    struct Look {
        wl_surface* surface = nullptr; // null when neither the theme nor the library has it
        wl_buffer* buffer = nullptr;   // read alone from the theme; null for the library's own
        int32 hotX = 0, hotY = 0;      // in the surface's (logical) pixels
    };

    explicit WaylandCursors(WaylandRegistry& registry);
    WaylandCursors(const WaylandCursors&) = delete;
    WaylandCursors& operator=(const WaylandCursors&) = delete;

    const Look& Get(DisplayPointerShape shape, int scale);
    void Destroy();

private:
    // The theme's cursor for `shape` at `pixels` in a buffer of its own, its hot spot put
    // in `look`; null when the theme has none.
    wl_buffer* ThemeBuffer(DisplayPointerShape shape, int pixels, Look* look, int32* width,
                           int32* height);

    WaylandRegistry& fRegistry;
    std::map<std::pair<DisplayPointerShape, int>, Look> fLooks;
    std::map<int, wl_cursor_theme*> fThemes; // the library's, by pixel size
};
