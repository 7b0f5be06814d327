#pragma once

#include "toolkit/display/Display.h"
#include "toolkit/display/wayland/WaylandFrameMemory.h"
#include "toolkit/display/wayland/WaylandShmBuffer.h"

#include <memory>
#include <utility>
#include <vector>

struct libdecor_frame;
struct wl_callback;
struct wl_output;
struct wl_surface;
struct xdg_popup;
struct xdg_surface;
struct xdg_toplevel;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct zxdg_toplevel_decoration_v1;

class WaylandBuffers;
class WaylandDecorations;
class WaylandSurfaces;

// A window's Wayland side; where it stands and what it may do is in the shared model.
// Display thread only.
struct WaylandWindow {
    // Whose listeners the window's surface objects and frames report to; they do not own.
    WaylandSurfaces* surfaceOwner = nullptr;
    WaylandBuffers* bufferOwner = nullptr;
    WaylandDecorations* decorationOwner = nullptr;

    NativeWindowId id = 0;
    bool configured = false; // the compositor has configured the role: buffers may go
    DisplayFrame frame;
    std::vector<BRect> damage; // content changed since the last commit
    bool fullDamage = true;    // the next commit replaces everything
    bool paintWaiting = false; // a paint waits for the frame callback or a buffer

    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    xdg_popup* popup = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    // With client-side decorations libdecor owns xdgSurface and toplevel.
    libdecor_frame* decorFrame = nullptr;
    bool decorationsShown = false; // libdecor draws a title bar and shadow around it
    // A toplevel of the window's own shows no frame where the compositor draws it
    // (xdg-decoration's server-side mode) or, without xdg-decoration, where its state
    // shows none (fullscreen, tiled); from the first configure that asks for one on, the
    // window is in libdecor's frame, and stays so when it is shown again.
    bool serverDecorated = false; // the compositor's last decoration mode
    bool frameless = false;       // the last configure was fullscreen or tiled
    bool framed = false;
    bool decorActivated = false; // libdecor's last configure had the window active
    wl_callback* frameCallback = nullptr;
    std::vector<std::unique_ptr<WaylandShmBuffer>> buffers;
    // Frames attached as they are, which the window may not draw into again until the
    // compositor releases them.
    struct Held {
        WaylandFrameMemory::Attachment* attachment;
        std::shared_ptr<const FrameMemory> frame;
    };
    std::vector<Held> held;
    std::vector<wl_output*> entered; // the outputs the surface is on
    bool placed = false;             // it has been on an output
    int committedScale = 1;
    // Where the compositor scales by fractions: the surface shows its buffer, whatever its
    // size, at the destination's size in the compositor's (logical) pixels, and a toplevel
    // hears the scale the compositor would like it drawn at.
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractionalScale = nullptr;
    int preferredUnits = 0;                // 120ths; 0 before the compositor said
    int bufferWidth = 0, bufferHeight = 0; // as last committed
    int destinationWidth = 0, destinationHeight = 0;
    std::pair<int, int> pointerDevice{-1, -1}; // the buffer's pixel under the pointer
    int boundsWidth = 0, boundsHeight = 0;     // the toplevel's configure bounds; 0: none
    int configuredWidth = 0, configuredHeight = 0;
    // The last configure was fullscreen, maximized or tiled: its size bounds the
    // window geometry.
    bool bounded = false;
    int geometryWidth = 0, geometryHeight = 0; // as last set

    bool Mapped() const { return surface != nullptr; }
};
