/*
 * Gives the model's windows their Wayland surfaces and takes them away again, as a toplevel, a
 * toplevel in libdecor's frame, or a pop-up on its parent. Map creates the objects; for those
 * without a libdecor frame it commits without a buffer, and the compositor's configure then leads
 * through XdgSurfaceConfigure to Configured, which puts the size into the model and commits a
 * frame. Unmap undoes all of it, and Unmap followed by Map rebuilds a window where a change can't
 * be made in place. Listeners carry the WaylandWindow and find this object through its
 * `surfaceOwner`, so a window must not move in memory while mapped.
 */
#include "toolkit/display/wayland/WaylandSurfaces.h"

#include "toolkit/display/LaunchToken.h"
#include "toolkit/display/wayland/WaylandBuffers.h"
#include "toolkit/display/wayland/WaylandContext.h"
#include "toolkit/display/wayland/WaylandDecorations.h"
#include "toolkit/display/wayland/WaylandOutputs.h"
#include "toolkit/display/wayland/WaylandRegistry.h"
#include "toolkit/display/wayland/WaylandSeat.h"
#include "toolkit/kernel/SystemTime.h"

#include "fractional-scale-v1-client.h"
#include "viewporter-client.h"
#include "xdg-activation-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

#include <wayland-client.h>

#include <algorithm>

using Model = WindowManagerModel;

WaylandSurfaces::WaylandSurfaces(WaylandContext& context, WaylandRegistry& registry,
                                 WaylandOutputs& outputs, WaylandBuffers& buffers,
                                 WaylandDecorations& decorations, WaylandSeat& seat,
                                 std::string appId)
    : fContext(context), fRegistry(registry), fOutputs(outputs), fBuffers(buffers),
      fDecorations(decorations), fSeat(seat), fAppId(std::move(appId)) {}

// The surface: the outputs it is on set its scale.

void WaylandSurfaces::Enter(void* data, wl_surface*, wl_output* output) {
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    if (std::find(w->entered.begin(), w->entered.end(), output) == w->entered.end())
        w->entered.push_back(output);
    // Stays set when the surface leaves its outputs or is unmapped.
    w->placed = true;
    w->surfaceOwner->fOutputs.UpdateScales();
}

void WaylandSurfaces::Leave(void* data, wl_surface*, wl_output* output) {
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    std::erase(w->entered, output);
    w->surfaceOwner->fOutputs.UpdateScales();
}

const wl_surface_listener WaylandSurfaces::kSurfaceListener = {Enter, Leave};

// The protocol counts the scale in 120ths: 180 units are a scale of 1.5.
void WaylandSurfaces::PreferredScale(void* data, wp_fractional_scale_v1*, uint32 units) {
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    w->surfaceOwner->fOutputs.Preferred(*w, int(units));
}

const wp_fractional_scale_v1_listener WaylandSurfaces::kFractionalScaleListener = {PreferredScale};

// The roles.

void WaylandSurfaces::XdgSurfaceConfigure(void* data, xdg_surface* surface, uint32 serial) {
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    // Asked before the acknowledgement, as reframing destroys `surface`. The toplevel's state and
    // the decoration mode have arrived by now, since xdg_surface's configure closes the sequence.
    if (w->surfaceOwner->Reframe(*w))
        return; // the configure was for the toplevel that has gone
    xdg_surface_ack_configure(surface, serial);
    w->surfaceOwner->Configured(*w);
}

// Rebuilds a bare toplevel inside a libdecor frame and returns true if it did, after which the old
// role objects must not be used. A compositor that answers with client-side mode gets the frame;
// without xdg-decoration, a tiled window stays bare. A window that already has a frame is left
// alone, so this can't repeat itself, and libdecor is started only when everything else calls for
// it.
bool WaylandSurfaces::Reframe(WaylandWindow& w) {
    // Where xdg-decoration is on offer its mode says who draws the frame; elsewhere
    // only a fullscreen or tiled state (a kiosk's, say) leaves it out.
    const bool shown = w.decoration ? !w.serverDecorated : !w.frameless;
    const Model::Window* m = fContext.model.Find(w.id);
    if (!w.toplevel || w.decorFrame || !shown || (m && StandsInABareWindow(*m)) ||
        !fDecorations.Start())
        return false;
    // The toplevel goes, and the window comes back in a frame of libdecor's, which makes
    // its own: mostly at the first configure, before anything of it has shown; later
    // (sway's `border csd`) its content shows again in the frame.
    Unmap(w);
    // Tells Map to choose the frame, now and whenever the window is shown again.
    w.framed = true;
    Map(w);
    return true;
}

const xdg_surface_listener WaylandSurfaces::kXdgSurfaceListener = {XdgSurfaceConfigure};

void WaylandSurfaces::ToplevelConfigure(void* data, xdg_toplevel*, int32 width, int32 height,
                                        wl_array* states) {
    // Only notes what is asked for; Configured acts on it when the xdg_surface's own configure
    // arrives. A width or height of 0 leaves that size to the program.
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    w->configuredWidth = width;
    w->configuredHeight = height;
    bool bounding = false, frameless = false;
    const auto* state = static_cast<const uint32*>(states->data);
    // The array's size is in bytes, so 8 bytes hold two states. The range test relies on the four
    // tiled states having consecutive values.
    for (size_t i = 0; i < states->size / sizeof(uint32); i++) {
        const bool tiled = state[i] >= XDG_TOPLEVEL_STATE_TILED_LEFT &&
                           state[i] <= XDG_TOPLEVEL_STATE_TILED_BOTTOM;
        frameless = frameless || tiled || state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN;
        // A maximized window is bounded but keeps its frame; a tiled or fullscreen one is bounded
        // and frameless. Without a size from the compositor there is nothing to be bounded by.
        bounding = bounding || frameless || state[i] == XDG_TOPLEVEL_STATE_MAXIMIZED;
    }
    w->bounded = bounding && width > 0 && height > 0;
    w->frameless = frameless;
}

void WaylandSurfaces::ToplevelClose(void* data, xdg_toplevel*) {
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    WaylandContext& context = w->surfaceOwner->fContext;
    // The surface stays: closing is a request to the model, and the window goes only when it is
    // unmapped.
    context.model.RequestClose(w->id);
    context.Deliver();
}

// The bounds the compositor would like the window to fit in: the work area.
void WaylandSurfaces::ToplevelBounds(void* data, xdg_toplevel*, int32 width, int32 height) {
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == w->boundsWidth && height == w->boundsHeight)
        return;
    w->boundsWidth = width;
    w->boundsHeight = height;
    w->surfaceOwner->fOutputs.UpdateScales();
}

// Nothing to do, but the listener needs a function for each event, as libwayland aborts on a null
// entry.
void WaylandSurfaces::ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener WaylandSurfaces::kToplevelListener = {
    ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

// The positioner allows no adjustment, so the place and size reported here aren't used; the
// xdg_surface's configure that follows drives the first frame.
void WaylandSurfaces::PopupConfigure(void*, xdg_popup*, int32, int32, int32, int32) {}

// The compositor took the pop-up down (its parent went, say); it comes back at the next
// show.
void WaylandSurfaces::PopupDone(void* data, xdg_popup*) {
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    w->surfaceOwner->Unmap(*w);
}

void WaylandSurfaces::PopupRepositioned(void*, xdg_popup*, uint32) {}

const xdg_popup_listener WaylandSurfaces::kPopupListener = {PopupConfigure, PopupDone,
                                                            PopupRepositioned};

// Read by Reframe at the xdg_surface's configure that follows.
void WaylandSurfaces::DecorationConfigure(void* data, zxdg_toplevel_decoration_v1*, uint32 mode) {
    static_cast<WaylandWindow*>(data)->serverDecorated =
        mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
}

const zxdg_toplevel_decoration_v1_listener WaylandSurfaces::kDecorationListener = {
    DecorationConfigure};

// Applies a configure in a fixed order: the size goes to the model, the geometry is taken from the
// model, and then a commit makes both count. `first` means the first since the surface was made,
// because Map and Unmap clear `configured`.
void WaylandSurfaces::Configured(WaylandWindow& w) {
    const bool first = !w.configured;
    w.configured = true;
    const Model::Window* m = fContext.model.Find(w.id);
    if (!m)
        return;
    // Once the toplevel is the one that stays: one of its own may still go for a frame
    // of libdecor's at its first configure.
    if (first && w.toplevel)
        HandActivationToken(w);
    if (w.toplevel && !m->FixedSize() && w.configuredWidth > 0 && w.configuredHeight > 0 &&
        (w.configuredWidth != m->width || w.configuredHeight != m->height)) {
        // With the model at 640 × 480, a configure of 800 × 600 resizes it, and one of 0 × 0
        // leaves it. Fixed-size windows keep the model's size whatever the compositor says.
        w.fullDamage = true;
        fContext.model.ResizedByManager(w.id, w.configuredWidth, w.configuredHeight);
        fContext.Deliver();
    }
    // Must come after the resize above, as it looks the window up again and uses the model's new
    // size.
    const bool reshaped = ApplyGeometry(w);
    // The acknowledged configure, and the title bar libdecor has just redrawn for it
    // (active or not), take effect with the surface's next commit: without a frame
    // to show, the surface is committed as it is.
    if (!((first || w.paintWaiting || reshaped) && fBuffers.CommitLatestFrame(w)))
        wl_surface_commit(w.surface);
}

// Tells the compositor which part of the surface is the window, and returns true only if that
// changed, so that Configured knows to commit a frame for it. Framed windows are left to libdecor
// and pop-ups have none set.
bool WaylandSurfaces::ApplyGeometry(WaylandWindow& w) {
    const Model::Window* m = fContext.model.Find(w.id);
    if (!m || !w.toplevel || w.decorFrame)
        return false;
    // At least 1, as xdg-shell refuses an empty geometry. A bounded window must not exceed the
    // configured size: a model of 1000 × 700 in a configure of 800 × 600 gives 800 × 600.
    int width = std::max(m->width, 1), height = std::max(m->height, 1);
    if (w.bounded) {
        width = std::min(width, w.configuredWidth);
        height = std::min(height, w.configuredHeight);
    }
    if (width == w.geometryWidth && height == w.geometryHeight)
        return false;
    w.geometryWidth = width;
    w.geometryHeight = height;
    // Pending until the surface's next commit, which is the caller's to make.
    xdg_surface_set_window_geometry(w.xdgSurface, 0, 0, width, height);
    return true;
}

// Without a toplevel or frame there is nothing to carry the title; mapping calls this once one
// exists, so a title changed while hidden isn't lost.
void WaylandSurfaces::ApplyTitle(WaylandWindow& w) {
    const Model::Window* m = fContext.model.Find(w.id);
    if ((!w.toplevel && !w.decorFrame) || !m)
        return;
    const std::string shown = fContext.model.NativeTitle(*m);
    if (w.decorFrame)
        fDecorations.SetTitle(w, shown);
    else
        xdg_toplevel_set_title(w.toplevel, shown.c_str());
}

void WaylandSurfaces::ApplySizeHints(WaylandWindow& w) {
    const Model::Window* m = fContext.model.Find(w.id);
    if ((!w.toplevel && !w.decorFrame) || !m)
        return;
    if (w.decorFrame) {
        fDecorations.SetSizeLimits(w, *m);
        return;
    }
    // Equal minimum and maximum keep the user from resizing: a fixed 300 × 200 window gets both as
    // 300 × 200. Zero lifts a limit. As the limits follow the model's size, Resized sends them
    // again.
    if (m->FixedSize()) {
        xdg_toplevel_set_min_size(w.toplevel, std::max(m->width, 1), std::max(m->height, 1));
        xdg_toplevel_set_max_size(w.toplevel, std::max(m->width, 1), std::max(m->height, 1));
    } else {
        xdg_toplevel_set_min_size(w.toplevel, 0, 0);
        xdg_toplevel_set_max_size(w.toplevel, 0, 0);
    }
}

// The owner's native window if it has a toplevel to be a parent, otherwise null.
WaylandWindow* WaylandSurfaces::ParentFor(const Model::Window& m) {
    WaylandWindow* p = fContext.NativeOf(fContext.model.OwnerOf(m));
    return p && p->toplevel ? p : nullptr;
}

// True for an untitled window whose owner shows without a frame, where no xdg-decoration is on
// offer: it then goes without libdecor's frame too. Reframe and Map both ask this, so that one
// doesn't frame what the other leaves bare.
bool WaylandSurfaces::StandsInABareWindow(const Model::Window& m) {
    if (fRegistry.decorationManager || m.windowSpec.kind == DisplayWindowKind::Titled)
        return false;
    const WaylandWindow* p = ParentFor(m);
    return p && !p->decorFrame && p->frameless;
}

// The caller destroys the positioner, which it may do as soon as the pop-up's request is made.
xdg_positioner* WaylandSurfaces::MakePositioner(const Model::Window& m, const Model::Window& parent,
                                                const WaylandWindow& parentNative) {
    xdg_positioner* positioner = xdg_wm_base_create_positioner(fRegistry.wmBase);
    // The model's size and place are those of the content, with the border outside: 100 × 50 with
    // a border of 1 makes a pop-up of 102 × 52.
    const int b = m.Border();
    // The offset alone places the pop-up: anchored at the parent's left-top corner
    // and growing down and right from there, with no adjustment by the compositor,
    // it stands where the toolkit's coordinates put it.
    xdg_positioner_set_size(positioner, std::max(m.width + 2 * b, 1),
                            std::max(m.height + 2 * b, 1));
    xdg_positioner_set_anchor_rect(positioner, 0, 0, 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_NONE);
    // The offset counts from the parent's window geometry, which takes in the title
    // bar and borders that libdecor draws.
    int frameX = 0, frameY = 0;
    WaylandDecorations::ContentOffset(parentNative, &frameX, &frameY);
    // Content at x 130 with a border of 1, in a parent at 100 whose frame is 5 wide at the left,
    // gets an offset of 130 - 1 - 100 + 5 = 34.
    xdg_positioner_set_offset(positioner, m.x - b - parent.x + frameX, m.y - b - parent.y + frameY);
    return positioner;
}

// Creates the surface and its role from the model's present state. Does nothing if the window is
// mapped already, isn't shown or has left the model, so callers needn't check.
void WaylandSurfaces::Map(WaylandWindow& w) {
    const Model::Window* m = fContext.model.Find(w.id);
    if (w.Mapped() || !m || !m->shown)
        return;
    WaylandWindow* parent = nullptr;
    const Model::Window* parentPlace = nullptr;
    if (m->IsFloating()) {
        parent = fContext.NativeOf(m->windowSpec.parent);
        parentPlace = fContext.model.Find(m->windowSpec.parent);
        if (parent)
            WaylandDecorations::TakeRoles(*parent);
        // A pop-up needs its parent's xdg_surface. The test comes before anything is created, so
        // giving up here leaves no surface behind.
        if (!m->Visible() || !parent || !parent->xdgSurface || !parentPlace)
            return;
    }
    w.surface = wl_compositor_create_surface(fRegistry.compositor);
    wl_surface_add_listener(w.surface, &kSurfaceListener, &w);
    w.configured = false;
    w.fullDamage = true;
    if (fRegistry.Fractional()) {
        w.viewport = wp_viewporter_get_viewport(fRegistry.viewporter, w.surface);
        // A new viewport has no sizes set, so those remembered from an earlier surface must not
        // pass for current ones.
        w.bufferWidth = w.bufferHeight = w.destinationWidth = w.destinationHeight = 0;
        // Pop-ups draw at the scale of the window they belong to.
        if (!parent) {
            w.fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(
                fRegistry.fractionalScaleManager, w.surface);
            wp_fractional_scale_v1_add_listener(w.fractionalScale, &kFractionalScaleListener, &w);
        }
    }
    // Once libdecor has started for a compositor that draws no title bars, later
    // toplevels are in its frames from the start (it shows none where their state
    // shows none).
    if (!parent && (w.framed || (fDecorations.Started() && !fRegistry.decorationManager)) &&
        !StandsInABareWindow(*m) && fDecorations.Start()) {
        // libdecor makes the xdg_surface and the toplevel for this surface, so none of what
        // follows applies.
        MapDecorated(w, *m);
        return;
    }
    w.xdgSurface = xdg_wm_base_get_xdg_surface(fRegistry.wmBase, w.surface);
    xdg_surface_add_listener(w.xdgSurface, &kXdgSurfaceListener, &w);
    if (parent) {
        xdg_positioner* positioner = MakePositioner(*m, *parentPlace, *parent);
        w.popup = xdg_surface_get_popup(w.xdgSurface, parent->xdgSurface, positioner);
        xdg_positioner_destroy(positioner);
        xdg_popup_add_listener(w.popup, &kPopupListener, &w);
        // An empty input region lets pointer and touch through to the surface beneath. The region
        // is copied when set, so it can be destroyed at once.
        wl_region* none = wl_compositor_create_region(fRegistry.compositor);
        wl_surface_set_input_region(w.surface, none);
        wl_region_destroy(none);
    } else {
        w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
        xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, &w);
        xdg_toplevel_set_app_id(w.toplevel, fAppId.c_str());
        ApplyTitle(w);
        ApplySizeHints(w);
        if (WaylandWindow* p = ParentFor(*m); p && m->windowSpec.kind != DisplayWindowKind::Titled)
            xdg_toplevel_set_parent(w.toplevel, p->toplevel);
        // What the last toplevel was told doesn't hold for this one; its first configure says
        // anew.
        w.serverDecorated = w.frameless = false;
        if (fRegistry.decorationManager) {
            w.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(
                fRegistry.decorationManager, w.toplevel);
            zxdg_toplevel_decoration_v1_add_listener(w.decoration, &kDecorationListener, &w);
            zxdg_toplevel_decoration_v1_set_mode(w.decoration,
                                                 ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        }
        // Zero makes ApplyGeometry send the geometry even if the size is the same as on the last
        // surface, and unbounded makes it use the model's size rather than an old configure's.
        w.geometryWidth = w.geometryHeight = 0;
        w.bounded = false;
        ApplyGeometry(w);
    }
    // The first commit carries no buffer: the compositor answers with a configure,
    // and the first frame follows that.
    wl_surface_commit(w.surface);
}

// Called at a toplevel's first configure. Without the activation protocol the token isn't taken at
// all.
void WaylandSurfaces::HandActivationToken(const WaylandWindow& w) {
    if (!fRegistry.activation)
        return;
    const std::string token = LaunchToken::TakeActivationToken();
    if (!token.empty())
        xdg_activation_v1_activate(fRegistry.activation, token.c_str(), w.surface);
}

// How long a compositor may take to give an alert the focus it was asked for.
constexpr bigtime_t kAlertActivationWait = 400'000;

// Asks for the focus to pass from the blocked window to its alert in up to two steps: a token
// requested in the name of the blocked window's surface, with which AlertTokenDone activates the
// alert, and, if the alert lacks the focus at the deadline, ShowAlertAnewIfDue.
void WaylandSurfaces::BringAlertToFront(NativeWindowId alert, NativeWindowId blocked) {
    WaylandWindow* b = fContext.NativeOf(blocked);
    if (!b || !b->Mapped())
        return;
    fAlertToFront = alert;
    if (!fRegistry.activation) {
        // Nothing to wait for without the protocol: the next ShowAlertAnewIfDue shows the alert
        // anew.
        fAlertInFrontBy = system_time();
        return;
    }
    fAlertInFrontBy = system_time() + kAlertActivationWait;
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(fRegistry.activation);
    xdg_activation_token_v1_add_listener(token, &kAlertTokenListener, this);
    // The serial ties the request to the user's latest input, by which a compositor can judge
    // whether to grant the focus.
    if (fSeat.Seat())
        xdg_activation_token_v1_set_serial(token, fSeat.LastSerial(), fSeat.Seat());
    xdg_activation_token_v1_set_surface(token, b->surface);
    xdg_activation_token_v1_commit(token);
}

// The answer may come late, so the alert is looked up only now: it may have closed, gained the
// focus, or been dropped at the deadline. A token object answers once and is destroyed whatever
// follows.
void WaylandSurfaces::AlertTokenDone(void* data, xdg_activation_token_v1* token, const char* name) {
    auto* s = static_cast<WaylandSurfaces*>(data);
    xdg_activation_token_v1_destroy(token);
    WaylandWindow* w = s->fContext.NativeOf(s->fAlertToFront);
    if (w && w->Mapped() && s->fSeat.KeyboardFocus() != w->id)
        xdg_activation_v1_activate(s->fRegistry.activation, name, w->surface);
}

const xdg_activation_token_v1_listener WaylandSurfaces::kAlertTokenListener = {AlertTokenDone};

void WaylandSurfaces::ShowAlertAnewIfDue(bigtime_t now) {
    // A deadline of 0 means that no alert is waiting.
    if (!fAlertInFrontBy || now < fAlertInFrontBy)
        return;
    const NativeWindowId id = fAlertToFront;
    fAlertToFront = 0;
    fAlertInFrontBy = 0;
    WaylandWindow* w = fContext.NativeOf(id);
    const Model::Window* m = fContext.model.Find(id);
    // At most one new showing for the same input serial; otherwise an alert that is still refused
    // the focus could be taken down and shown over and over.
    if (!w || !w->Mapped() || !m || !m->shown || fSeat.KeyboardFocus() == id ||
        fAlertShownAnewFor == fSeat.LastSerial())
        return;
    fAlertShownAnewFor = fSeat.LastSerial();
    // Mapping makes a new toplevel, which gives the compositor a fresh occasion to put it in front
    // and focus it.
    Unmap(*w);
    Map(*w);
}

// The frame comes first, since title, limits and parent are set on it, and its mapping last, so
// that they are in place when it shows.
void WaylandSurfaces::MapDecorated(WaylandWindow& w, const Model::Window& m) {
    fDecorations.Decorate(w, fAppId);
    ApplyTitle(w);
    ApplySizeHints(w);
    // Two framed windows are tied through libdecor; a bare parent has no frame to name, so the
    // toplevels are tied directly.
    if (WaylandWindow* p = ParentFor(m); p && m.windowSpec.kind != DisplayWindowKind::Titled) {
        if (p->decorFrame)
            fDecorations.SetParent(w, *p);
        else if (w.toplevel)
            xdg_toplevel_set_parent(w.toplevel, p->toplevel);
    }
    fDecorations.Map(w);
}

// Destroys the surface and all that hangs on it, but leaves the model alone, so that a window
// still shown there can be mapped again. The order is the protocol's: decoration before toplevel,
// toplevel or pop-up before xdg_surface, and that before the wl_surface. Breaking it is a protocol
// error, which ends the connection.
void WaylandSurfaces::Unmap(WaylandWindow& w) {
    if (!w.Mapped())
        return;
    // Pop-ups go before the window they stand on.
    for (const Model::Window& m : fContext.model.Windows())
        if (WaylandWindow* other = fContext.NativeOf(m.id);
            other && other != &w && other->popup && m.windowSpec.parent == w.id)
            Unmap(*other);
    // The seat keeps pointers to the windows under the pointer and the touch point, so it is told
    // while the surface still exists.
    fSeat.SurfaceGone(w);
    if (fContext.textInput)
        fContext.textInput->SurfaceGone(w.id, false);
    if (w.decoration)
        zxdg_toplevel_decoration_v1_destroy(w.decoration);
    w.decoration = nullptr;
    if (w.popup)
        xdg_popup_destroy(w.popup);
    w.popup = nullptr;
    if (w.decorFrame) {
        // A framed window's toplevel and xdg_surface belong to libdecor, so they are only
        // forgotten below and not destroyed here.
        fDecorations.Undecorate(w);
    } else {
        if (w.toplevel)
            xdg_toplevel_destroy(w.toplevel);
        if (w.xdgSurface)
            xdg_surface_destroy(w.xdgSurface);
    }
    w.toplevel = nullptr;
    w.xdgSurface = nullptr;
    if (w.fractionalScale)
        wp_fractional_scale_v1_destroy(w.fractionalScale);
    w.fractionalScale = nullptr;
    if (w.viewport)
        wp_viewport_destroy(w.viewport);
    w.viewport = nullptr;
    // Bounds of 0 make the next surface's first bounds count as a change, even if they equal the
    // old ones.
    w.boundsWidth = w.boundsHeight = 0;
    w.pointerDevice = {-1, -1};
    wl_surface_destroy(w.surface);
    w.surface = nullptr;
    w.configured = false;
    w.paintWaiting = false;
    w.entered.clear();
    fBuffers.SurfaceGone(w);
}

// Only pop-ups can be moved, as Wayland gives a toplevel no say in its position.
void WaylandSurfaces::Moved(WaylandWindow& w) {
    if (!w.popup)
        return;
    const Model::Window* m = fContext.model.Find(w.id);
    const Model::Window* parent = m ? fContext.model.Find(m->windowSpec.parent) : nullptr;
    WaylandWindow* parentNative = m ? fContext.NativeOf(m->windowSpec.parent) : nullptr;
    if (parent && parentNative && parentNative->xdgSurface &&
        fRegistry.wmBaseVersion >= XDG_POPUP_REPOSITION_SINCE_VERSION) {
        xdg_positioner* positioner = MakePositioner(*m, *parent, *parentNative);
        // The token 0 is never looked at, as PopupRepositioned ignores the answer.
        xdg_popup_reposition(w.popup, positioner, 0);
        xdg_positioner_destroy(positioner);
        wl_surface_commit(w.surface);
    } else {
        // An older compositor can't move a pop-up, so it is made anew at its place. If the parent
        // has no surface, Map gives up and the pop-up stays down.
        Unmap(w);
        Map(w);
    }
}

// Brings the surface to the model's new size. A toplevel that isn't mapped needs nothing, as Map
// reads the size from the model.
void WaylandSurfaces::Resized(WaylandWindow& w) {
    const Model::Window* m = fContext.model.Find(w.id);
    if (!m)
        return;
    w.fullDamage = true;
    if (m->IsFloating()) {
        // A pop-up without an area has no surface; it gets one again when both sides are above 0.
        if (m->width == 0 || m->height == 0)
            Unmap(w);
        else if (!w.Mapped())
            Map(w);
        else
            fBuffers.CommitLatestFrame(w);
        return;
    }
    if (w.decorFrame) {
        ApplySizeHints(w);
        fDecorations.CommitSize(w);
        fBuffers.CommitLatestFrame(w);
    } else if (w.xdgSurface) {
        // Limits and geometry stay pending until the frame's commit, so they are sent first and
        // take effect with the pixels of the new size.
        ApplySizeHints(w);
        ApplyGeometry(w);
        fBuffers.CommitLatestFrame(w);
    }
}
