#pragma once

#include "toolkit/display/WindowManagerModel.h"

#include <string>

struct WaylandContext;
struct WaylandWindow;
class WaylandBuffers;
class WaylandDecorations;
class WaylandOutputs;
class WaylandRegistry;
class WaylandSeat;
struct wl_array;
struct wl_output;
struct wl_surface;
struct wl_surface_listener;
struct wp_fractional_scale_v1;
struct wp_fractional_scale_v1_listener;
struct xdg_popup;
struct xdg_popup_listener;
struct xdg_positioner;
struct xdg_surface;
struct xdg_surface_listener;
struct xdg_toplevel;
struct xdg_toplevel_listener;
struct xdg_activation_token_v1;
struct xdg_activation_token_v1_listener;
struct zxdg_toplevel_decoration_v1;
struct zxdg_toplevel_decoration_v1_listener;

// Each shown window's surface and role: an xdg-shell toplevel, of its own where no frame
// shows or the compositor draws it (asked for through xdg-decoration), else in a frame of
// libdecor's, or an xdg_popup placed at its offset from the window it belongs
// to, without a grab and with an empty input region. Display thread only.
class WaylandSurfaces {
public:
    // `appId` is the desktop entry's id, by which the shell finds the program's name and
    // icon.
    WaylandSurfaces(WaylandContext& context, WaylandRegistry& registry, WaylandOutputs& outputs,
                    WaylandBuffers& buffers, WaylandDecorations& decorations, WaylandSeat& seat,
                    std::string appId);
    WaylandSurfaces(const WaylandSurfaces&) = delete;
    WaylandSurfaces& operator=(const WaylandSurfaces&) = delete;

    // Gives a shown window its surface and role, unless it cannot be on the screen yet:
    // a 0-high pop-up, or one whose parent is not there.
    void Map(WaylandWindow& w);
    void Unmap(WaylandWindow& w);
    // The role's configure has been acknowledged: the window takes the size it was given
    // and shows its frame.
    void Configured(WaylandWindow& w);

    void ApplyTitle(WaylandWindow& w);
    // The model has moved the window: a pop-up follows its offset, a toplevel stands
    // where the compositor puts it.
    void Moved(WaylandWindow& w);
    // The model has resized the window.
    void Resized(WaylandWindow& w);

    // The compositor has given the keyboard to `blocked`, which `alert` blocks: most
    // likely it raised that window over the alert for a click on it. The alert asks for
    // the focus with a token for that input. A compositor that refuses (sway marks it
    // urgent unless told otherwise) or has no xdg_activation (weston 10) sees the alert
    // shown anew once the deadline passes without the keyboard on it (at once without
    // xdg_activation): a new window comes up in front, with the keyboard.
    void BringAlertToFront(NativeWindowId alert, NativeWindowId blocked);
    // When an alert asked to the front is shown anew unless it has the keyboard by then;
    // 0 for none.
    bigtime_t AlertDeadline() const { return fAlertInFrontBy; }
    void ShowAlertAnewIfDue(bigtime_t now);

private:
    static void Enter(void* data, wl_surface* surface, wl_output* output);
    static void Leave(void* data, wl_surface* surface, wl_output* output);
    static const wl_surface_listener kSurfaceListener;

    static void PreferredScale(void* data, wp_fractional_scale_v1* scale, uint32 units);
    static const wp_fractional_scale_v1_listener kFractionalScaleListener;

    static void XdgSurfaceConfigure(void* data, xdg_surface* surface, uint32 serial);
    static const xdg_surface_listener kXdgSurfaceListener;

    static void ToplevelConfigure(void* data, xdg_toplevel* toplevel, int32 width, int32 height,
                                  wl_array* states);
    static void ToplevelClose(void* data, xdg_toplevel* toplevel);
    static void ToplevelBounds(void* data, xdg_toplevel* toplevel, int32 width, int32 height);
    static void ToplevelCapabilities(void* data, xdg_toplevel* toplevel, wl_array* capabilities);
    static const xdg_toplevel_listener kToplevelListener;

    static void PopupConfigure(void* data, xdg_popup* popup, int32 x, int32 y, int32 width,
                               int32 height);
    static void PopupDone(void* data, xdg_popup* popup);
    static void PopupRepositioned(void* data, xdg_popup* popup, uint32 token);
    static const xdg_popup_listener kPopupListener;

    static void DecorationConfigure(void* data, zxdg_toplevel_decoration_v1* decoration,
                                    uint32 mode);
    static const zxdg_toplevel_decoration_v1_listener kDecorationListener;
    static void AlertTokenDone(void* data, xdg_activation_token_v1* token, const char* name);
    static const xdg_activation_token_v1_listener kAlertTokenListener;

    // Puts a toplevel of the window's own that now shows a frame into one of libdecor's;
    // whether it did.
    bool Reframe(WaylandWindow& w);
    // A toplevel in a frame of libdecor's, which makes its xdg_surface and toplevel.
    void MapDecorated(WaylandWindow& w, const WindowManagerModel::Window& m);
    // The first toplevel presents the launcher's token, with which the compositor may
    // give it the focus that it would otherwise refuse a window nobody asked for.
    void HandActivationToken(const WaylandWindow& w);
    // The toplevel an alert stands over, as the model says.
    WaylandWindow* ParentFor(const WindowManagerModel::Window& m);
    // Whether `m` is a window that stands over its parent (an alert) while the shell
    // shows that parent fullscreen or tiled without a frame, as a kiosk does: it gets no
    // frame of libdecor's either. Besides looking of a piece with its parent, it then has
    // no subsurfaces: once a click has landed on a subsurface (libdecor's shadow or title
    // bar) of a toplevel with a parent, weston 10's kiosk shell crashes or loops when
    // that toplevel goes, in whatever order it is taken down.
    bool StandsInABareWindow(const WindowManagerModel::Window& m);
    xdg_positioner* MakePositioner(const WindowManagerModel::Window& m,
                                   const WindowManagerModel::Window& parent,
                                   const WaylandWindow& parentNative);
    // The window geometry of a toplevel that libdecor does not frame: its own size, cut
    // to the bounds of a fullscreen, maximized or tiled state, which a geometry must not
    // exceed (the rest of the surface is still shown, as the compositor clips it).
    // Whether it changed.
    bool ApplyGeometry(WaylandWindow& w);
    // A window whose size only the program sets gets that size as its least and most.
    void ApplySizeHints(WaylandWindow& w);

    WaylandContext& fContext;
    WaylandRegistry& fRegistry;
    WaylandOutputs& fOutputs;
    WaylandBuffers& fBuffers;
    WaylandDecorations& fDecorations;
    WaylandSeat& fSeat;
    std::string fAppId;
    // The alert asked to the front, and the input serial it was last shown anew for:
    // once for each input, so that a compositor that raises the blocked window again
    // over the new alert is not answered by a loop.
    NativeWindowId fAlertToFront = 0;
    bigtime_t fAlertInFrontBy = 0;
    uint32 fAlertShownAnewFor = 0;
};
