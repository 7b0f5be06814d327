#pragma once

#include "toolkit/display/WindowManagerModel.h"

#include <functional>
#include <string>

struct WaylandContext;
struct WaylandWindow;
class WaylandSeat;
struct libdecor;
struct libdecor_configuration;
struct libdecor_frame;
struct libdecor_frame_interface;
struct wl_display;

// Title bars drawn by libdecor around the toplevels of a compositor that leaves them to
// its clients (or asks for them through xdg-decoration), loaded when a window first
// shows one. A decorated window's
// xdg_surface and toplevel are libdecor's: it makes them, configures them and commits
// the frame around the content. Display thread only.
class WaylandDecorations {
public:
    // `configured` is called once a frame's configure has been acknowledged and its
    // content size chosen, to show the window as it now is.
    WaylandDecorations(WaylandContext& context, WaylandSeat& seat,
                       std::function<void(WaylandWindow&)> configured);
    WaylandDecorations(const WaylandDecorations&) = delete;
    WaylandDecorations& operator=(const WaylandDecorations&) = delete;

    // The connection libdecor starts on, once a window shows a frame of its own.
    void Connect(wl_display* display) { fDisplay = display; }
    // Loads and starts libdecor, on the first call; false when it could not (one line on
    // stderr says why when the library is missing), and then for good. It finishes
    // starting up on a round trip of its own: until then the frames it makes have no
    // xdg_surface.
    bool Start();
    bool Started() const { return fDecor != nullptr; }
    void Destroy();

    // Puts the window's surface in a frame of libdecor's, which makes its xdg_surface and
    // toplevel, and shows it once Map is called.
    void Decorate(WaylandWindow& w, const std::string& appId);
    void Map(WaylandWindow& w);
    // Takes the frame down with its toplevel and xdg_surface; the surface stays.
    void Undecorate(WaylandWindow& w);
    // The xdg_surface and toplevel of a decorated window, which libdecor makes once it
    // has started up: at the latest by the frame's first configure.
    static void TakeRoles(WaylandWindow& w);

    void SetTitle(WaylandWindow& w, const std::string& title);
    void SetParent(WaylandWindow& w, WaylandWindow& parent);
    // A window whose size only the program sets gets that size as its least and most,
    // and cannot be resized or made fullscreen from its frame.
    void SetSizeLimits(WaylandWindow& w, const WindowManagerModel::Window& m);
    // A decorated window's size changed from the program: libdecor redraws the frame
    // around it and sets the window geometry.
    void CommitSize(WaylandWindow& w);
    // Where the content's left-top corner stands in the window geometry, which takes in
    // the title bar and borders libdecor draws.
    static void ContentOffset(const WaylandWindow& w, int* x, int* y);

private:
    static void FrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration,
                               void* data);
    static void FrameClose(libdecor_frame* frame, void* data);
    static void FrameCommit(libdecor_frame* frame, void* data);
    static void FrameDismissPopup(libdecor_frame* frame, const char* seatName, void* data);
    static libdecor_frame_interface kFrameInterface;

    // The size a decorated window's content takes: the configured one when the compositor
    // gave one, else its own; for a window whose size only the program sets, its own cut
    // to the bounds of a fullscreen, maximized or tiled state.
    void Configure(WaylandWindow& w, libdecor_configuration* configuration);
    void DropFrameNarrowerThanItsTitleBar(WaylandWindow& w, const WindowManagerModel::Window& m,
                                          int width, int height);
    void RedrawNewDecorations(WaylandWindow& w, int width, int height);

    WaylandContext& fContext;
    WaylandSeat& fSeat;
    std::function<void(WaylandWindow&)> fConfigured;
    wl_display* fDisplay = nullptr;
    libdecor* fDecor = nullptr;
    bool fStartFailed = false;
};
