#include "toolkit/display/wayland/WaylandDecorations.h"

#include "toolkit/display/DisplayServer.h"
#include "toolkit/display/wayland/WaylandContext.h"
#include "toolkit/display/wayland/WaylandSeat.h"
#include "toolkit/kernel/LoadedLibrary.h"

#include <libdecor.h>
#include <wayland-client.h>

#include <algorithm>

namespace {

// libdecor is opened when a window first shows a frame of the program's own: under a
// compositor that draws title bars itself, or shows every window fullscreen, it is never
// loaded. Its header gives the types only.
struct Libdecor {
    decltype(&libdecor_configuration_get_content_size) configuration_get_content_size = nullptr;
    decltype(&libdecor_configuration_get_window_state) configuration_get_window_state = nullptr;
    decltype(&libdecor_decorate) decorate = nullptr;
    decltype(&libdecor_frame_commit) frame_commit = nullptr;
    decltype(&libdecor_frame_get_xdg_surface) frame_get_xdg_surface = nullptr;
    decltype(&libdecor_frame_get_xdg_toplevel) frame_get_xdg_toplevel = nullptr;
    decltype(&libdecor_frame_map) frame_map = nullptr;
    decltype(&libdecor_frame_set_app_id) frame_set_app_id = nullptr;
    decltype(&libdecor_frame_get_min_content_size) frame_get_min_content_size = nullptr;
    decltype(&libdecor_frame_set_capabilities) frame_set_capabilities = nullptr;
    decltype(&libdecor_frame_set_max_content_size) frame_set_max_content_size = nullptr;
    decltype(&libdecor_frame_set_min_content_size) frame_set_min_content_size = nullptr;
    decltype(&libdecor_frame_set_parent) frame_set_parent = nullptr;
    decltype(&libdecor_frame_set_title) frame_set_title = nullptr;
    decltype(&libdecor_frame_set_visibility) frame_set_visibility = nullptr;
    decltype(&libdecor_frame_translate_coordinate) frame_translate_coordinate = nullptr;
    decltype(&libdecor_frame_unref) frame_unref = nullptr;
    decltype(&libdecor_frame_unset_capabilities) frame_unset_capabilities = nullptr;
    decltype(&libdecor_new) new_ = nullptr;
    decltype(&libdecor_state_free) state_free = nullptr;
    decltype(&libdecor_state_new) state_new = nullptr;
    decltype(&libdecor_unref) unref = nullptr;
};
Libdecor gLibdecor;

bool LoadLibdecor() {
    static LoadedLibrary library("libdecor-0.so.0", "window frames");
    return library.Open([](auto find) {
        return find(gLibdecor.configuration_get_content_size,
                    "libdecor_configuration_get_content_size") &&
               find(gLibdecor.configuration_get_window_state,
                    "libdecor_configuration_get_window_state") &&
               find(gLibdecor.decorate, "libdecor_decorate") &&
               find(gLibdecor.frame_commit, "libdecor_frame_commit") &&
               find(gLibdecor.frame_get_xdg_surface, "libdecor_frame_get_xdg_surface") &&
               find(gLibdecor.frame_get_xdg_toplevel, "libdecor_frame_get_xdg_toplevel") &&
               find(gLibdecor.frame_map, "libdecor_frame_map") &&
               find(gLibdecor.frame_set_app_id, "libdecor_frame_set_app_id") &&
               find(gLibdecor.frame_get_min_content_size, "libdecor_frame_get_min_content_size") &&
               find(gLibdecor.frame_set_capabilities, "libdecor_frame_set_capabilities") &&
               find(gLibdecor.frame_set_max_content_size, "libdecor_frame_set_max_content_size") &&
               find(gLibdecor.frame_set_min_content_size, "libdecor_frame_set_min_content_size") &&
               find(gLibdecor.frame_set_parent, "libdecor_frame_set_parent") &&
               find(gLibdecor.frame_set_title, "libdecor_frame_set_title") &&
               find(gLibdecor.frame_set_visibility, "libdecor_frame_set_visibility") &&
               find(gLibdecor.frame_translate_coordinate, "libdecor_frame_translate_coordinate") &&
               find(gLibdecor.frame_unref, "libdecor_frame_unref") &&
               find(gLibdecor.frame_unset_capabilities, "libdecor_frame_unset_capabilities") &&
               find(gLibdecor.new_, "libdecor_new") &&
               find(gLibdecor.state_free, "libdecor_state_free") &&
               find(gLibdecor.state_new, "libdecor_state_new") &&
               find(gLibdecor.unref, "libdecor_unref");
    });
}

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

bool WaylandDecorations::Start() {
    if (fDecor || fStartFailed)
        return fDecor != nullptr;
    if (fDisplay && LoadLibdecor())
        fDecor = gLibdecor.new_(fDisplay, &kDecorInterface);
    fStartFailed = fDecor == nullptr;
    return fDecor != nullptr;
}

void WaylandDecorations::Destroy() {
    if (fDecor)
        gLibdecor.unref(fDecor);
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
    w.decorFrame = gLibdecor.decorate(fDecor, w.surface, &kFrameInterface, &w);
    gLibdecor.frame_set_app_id(w.decorFrame, appId.c_str());
    TakeRoles(w);
}

void WaylandDecorations::Map(WaylandWindow& w) {
    gLibdecor.frame_map(w.decorFrame);
    TakeRoles(w);
}

void WaylandDecorations::Undecorate(WaylandWindow& w) {
    gLibdecor.frame_unref(w.decorFrame); // with its toplevel and xdg_surface
    w.decorFrame = nullptr;
    w.decorationsShown = false;
}

void WaylandDecorations::TakeRoles(WaylandWindow& w) {
    if (!w.decorFrame)
        return;
    w.xdgSurface = gLibdecor.frame_get_xdg_surface(w.decorFrame);
    w.toplevel = gLibdecor.frame_get_xdg_toplevel(w.decorFrame);
}

void WaylandDecorations::SetTitle(WaylandWindow& w, const std::string& title) {
    gLibdecor.frame_set_title(w.decorFrame, title.c_str());
}

void WaylandDecorations::SetParent(WaylandWindow& w, WaylandWindow& parent) {
    gLibdecor.frame_set_parent(w.decorFrame, parent.decorFrame);
}

void WaylandDecorations::SetSizeLimits(WaylandWindow& w, const WindowManagerModel::Window& m) {
    const int width = m.FixedSize() ? std::max(m.width, 1) : 0;
    const int height = m.FixedSize() ? std::max(m.height, 1) : 0;
    gLibdecor.frame_set_min_content_size(w.decorFrame, width, height);
    gLibdecor.frame_set_max_content_size(w.decorFrame, width, height);
    const auto sizing = libdecor_capabilities(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN);
    if (m.FixedSize())
        gLibdecor.frame_unset_capabilities(w.decorFrame, sizing);
    else
        gLibdecor.frame_set_capabilities(w.decorFrame, sizing);
}

void WaylandDecorations::CommitSize(WaylandWindow& w) {
    const WindowManagerModel::Window* m = fContext.model.Find(w.id);
    if (!w.decorFrame || !m || !w.configured)
        return;
    libdecor_state* state = gLibdecor.state_new(std::max(m->width, 1), std::max(m->height, 1));
    gLibdecor.frame_commit(w.decorFrame, state, nullptr);
    gLibdecor.state_free(state);
}

void WaylandDecorations::ContentOffset(const WaylandWindow& w, int* x, int* y) {
    *x = *y = 0;
    if (w.decorFrame)
        gLibdecor.frame_translate_coordinate(w.decorFrame, 0, 0, x, y);
}

void WaylandDecorations::Configure(WaylandWindow& w, libdecor_configuration* configuration) {
    TakeRoles(w);
    const WindowManagerModel::Window* m = fContext.model.Find(w.id);
    if (!m)
        return;
    int width = 0, height = 0;
    const bool sized =
        gLibdecor.configuration_get_content_size(configuration, w.decorFrame, &width, &height) &&
        width > 0 && height > 0;
    libdecor_window_state states = LIBDECOR_WINDOW_STATE_NONE;
    gLibdecor.configuration_get_window_state(configuration, &states);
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
    libdecor_state* state = gLibdecor.state_new(width, height);
    gLibdecor.frame_commit(w.decorFrame, state, configuration);
    gLibdecor.state_free(state);
    DropFrameNarrowerThanItsTitleBar(w, *m, width, height);
    RedrawNewDecorations(w, width, height);
    fConfigured(w);
    if (newlyActivated && fSeat.KeyboardOnDecoration() && fSeat.KeyboardFocus() != w.id)
        fSeat.KeyboardEntered(&w, true);
}

// The frame's plugin raises the minimum width to what its title bar needs, which a fixed
// window narrower than that contradicts: libdecor would count it as a frame that cannot
// be made at its next commit, and the plugin cannot draw it. Such a window goes without
// a frame of its own, as under a shell that draws none.
void WaylandDecorations::DropFrameNarrowerThanItsTitleBar(WaylandWindow& w,
                                                          const WindowManagerModel::Window& m,
                                                          int width, int height) {
    int minWidth = 0, minHeight = 0;
    gLibdecor.frame_get_min_content_size(w.decorFrame, &minWidth, &minHeight);
    if (!m.FixedSize() || (minWidth <= width && minHeight <= height))
        return;
    gLibdecor.frame_set_visibility(w.decorFrame, false);
    gLibdecor.frame_set_min_content_size(w.decorFrame, width, height);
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
    gLibdecor.frame_translate_coordinate(w.decorFrame, 0, 0, &frameX, &frameY);
    const bool shown = frameX != 0 || frameY != 0;
    if (shown && !w.decorationsShown) {
        for (int h : {height + 1, height}) {
            libdecor_state* state = gLibdecor.state_new(width, h);
            gLibdecor.frame_commit(w.decorFrame, state, nullptr);
            gLibdecor.state_free(state);
        }
    }
    w.decorationsShown = shown;
}
