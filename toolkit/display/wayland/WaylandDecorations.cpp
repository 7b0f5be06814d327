#include "toolkit/display/wayland/WaylandDecorations.h"

#include "toolkit/display/DisplayServer.h"
#include "toolkit/display/wayland/WaylandContext.h"
#include "toolkit/display/wayland/WaylandSeat.h"

#include <libdecor.h>
#include <wayland-client.h>

#include <algorithm>

namespace {

// Only a compositor that lacks what libdecor needs, or a frame it cannot configure:
// nothing of the program could be shown, which ends it as a protocol error does.
void Error(libdecor*, libdecor_error, const char* message) {
    DisplayServer::Fatal(std::string("the window frames cannot be made: ") +
                         (message ? message : "libdecor failed"));
}

// Made field by field: the interfaces hold reserved slots that stay null.
libdecor_interface kDecorInterface = [] {
    libdecor_interface i{};
    i.error = Error;
    return i;
}();

} // namespace

WaylandDecorations::WaylandDecorations(WaylandContext& context, WaylandSeat& seat,
                                       std::function<void(WaylandWindow&)> configured)
    : fContext(context), fSeat(seat), fConfigured(std::move(configured)) {}

bool WaylandDecorations::Start(wl_display* display) {
    fDecor = libdecor_new(display, &kDecorInterface);
    return fDecor != nullptr;
}

void WaylandDecorations::Destroy() {
    if (fDecor)
        libdecor_unref(fDecor);
    fDecor = nullptr;
}

void WaylandDecorations::FrameConfigure(libdecor_frame*, libdecor_configuration* configuration,
                                        void* data) {
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    w->decorationOwner->Configure(*w, configuration);
}

void WaylandDecorations::FrameClose(libdecor_frame*, void* data) {
    WaylandWindow* w = static_cast<WaylandWindow*>(data);
    WaylandContext& context = w->decorationOwner->fContext;
    context.model.RequestClose(w->id);
    context.Deliver();
}

void WaylandDecorations::FrameCommit(libdecor_frame*, void* data) {
    wl_surface_commit(static_cast<WaylandWindow*>(data)->surface);
}

// The program's pop-ups hold no grab.
void WaylandDecorations::FrameDismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface WaylandDecorations::kFrameInterface = [] {
    libdecor_frame_interface i{};
    i.configure = FrameConfigure;
    i.close = FrameClose;
    i.commit = FrameCommit;
    i.dismiss_popup = FrameDismissPopup;
    return i;
}();

void WaylandDecorations::Decorate(WaylandWindow& w, const std::string& appId) {
    w.decorFrame = libdecor_decorate(fDecor, w.surface, &kFrameInterface, &w);
    libdecor_frame_set_app_id(w.decorFrame, appId.c_str());
    TakeRoles(w);
}

void WaylandDecorations::Map(WaylandWindow& w) {
    libdecor_frame_map(w.decorFrame);
    TakeRoles(w);
}

void WaylandDecorations::Undecorate(WaylandWindow& w) {
    libdecor_frame_unref(w.decorFrame); // with its toplevel and xdg_surface
    w.decorFrame = nullptr;
    w.decorationsShown = false;
}

void WaylandDecorations::TakeRoles(WaylandWindow& w) {
    if (!w.decorFrame)
        return;
    w.xdgSurface = libdecor_frame_get_xdg_surface(w.decorFrame);
    w.toplevel = libdecor_frame_get_xdg_toplevel(w.decorFrame);
}

void WaylandDecorations::SetTitle(WaylandWindow& w, const std::string& title) {
    libdecor_frame_set_title(w.decorFrame, title.c_str());
}

void WaylandDecorations::SetParent(WaylandWindow& w, WaylandWindow& parent) {
    libdecor_frame_set_parent(w.decorFrame, parent.decorFrame);
}

void WaylandDecorations::SetSizeLimits(WaylandWindow& w, const WindowManagerModel::Window& m) {
    const int width = m.FixedSize() ? std::max(m.width, 1) : 0;
    const int height = m.FixedSize() ? std::max(m.height, 1) : 0;
    libdecor_frame_set_min_content_size(w.decorFrame, width, height);
    libdecor_frame_set_max_content_size(w.decorFrame, width, height);
    const auto sizing = libdecor_capabilities(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN);
    if (m.FixedSize())
        libdecor_frame_unset_capabilities(w.decorFrame, sizing);
    else
        libdecor_frame_set_capabilities(w.decorFrame, sizing);
}

void WaylandDecorations::CommitSize(WaylandWindow& w) {
    const WindowManagerModel::Window* m = fContext.model.Find(w.id);
    if (!w.decorFrame || !m || !w.configured)
        return;
    libdecor_state* state = libdecor_state_new(std::max(m->width, 1), std::max(m->height, 1));
    libdecor_frame_commit(w.decorFrame, state, nullptr);
    libdecor_state_free(state);
}

void WaylandDecorations::ContentOffset(const WaylandWindow& w, int* x, int* y) {
    *x = *y = 0;
    if (w.decorFrame)
        libdecor_frame_translate_coordinate(w.decorFrame, 0, 0, x, y);
}

void WaylandDecorations::Configure(WaylandWindow& w, libdecor_configuration* configuration) {
    TakeRoles(w);
    const WindowManagerModel::Window* m = fContext.model.Find(w.id);
    if (!m)
        return;
    int width = 0, height = 0;
    const bool sized =
        libdecor_configuration_get_content_size(configuration, w.decorFrame, &width, &height) &&
        width > 0 && height > 0;
    libdecor_window_state states = LIBDECOR_WINDOW_STATE_NONE;
    libdecor_configuration_get_window_state(configuration, &states);
    const bool activated = states & LIBDECOR_WINDOW_STATE_ACTIVE;
    const bool newlyActivated = activated && !w.decorActivated;
    w.decorActivated = activated;
    const bool bounding =
        states & (LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
                  LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                  LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM);
    if (!sized) {
        width = std::max(m->width, 1);
        height = std::max(m->height, 1);
    } else if (m->FixedSize()) {
        width = bounding ? std::min(std::max(m->width, 1), width) : std::max(m->width, 1);
        height = bounding ? std::min(std::max(m->height, 1), height) : std::max(m->height, 1);
    }
    w.configuredWidth = width;
    w.configuredHeight = height;
    libdecor_state* state = libdecor_state_new(width, height);
    libdecor_frame_commit(w.decorFrame, state, configuration);
    libdecor_state_free(state);
    RedrawNewDecorations(w, width, height);
    fConfigured(w);
    if (newlyActivated && fSeat.KeyboardOnDecoration() && fSeat.KeyboardFocus() != w.id)
        fSeat.KeyboardEntered(&w, true);
}

// libdecor's plugin gives the shadow around its frame, which lies over the content as
// well, an input region only from its second drawing of the frame on: after the first
// (when the frame appears, at the first configure or when the compositor asks for
// client-side decorations later) the shadow would take the pointer's first entry
// into the content, and the click that comes with it. Whenever the decorations have
// just appeared, the plugin draws them again, at a size it has not drawn yet and
// back; the surface's next commit shows only the last.
void WaylandDecorations::RedrawNewDecorations(WaylandWindow& w, int width, int height) {
    int frameX = 0, frameY = 0;
    libdecor_frame_translate_coordinate(w.decorFrame, 0, 0, &frameX, &frameY);
    const bool shown = frameX != 0 || frameY != 0;
    if (shown && !w.decorationsShown) {
        for (int h : {height + 1, height}) {
            libdecor_state* state = libdecor_state_new(width, h);
            libdecor_frame_commit(w.decorFrame, state, nullptr);
            libdecor_state_free(state);
        }
    }
    w.decorationsShown = shown;
}
