#include "toolkit/display/wayland/WaylandContext.h"

void WaylandContext::Deliver() {
    if (textInput)
        textInput->SetActive(model.Active());
    model.DeliverEvents();
}

WaylandWindow* WaylandContext::NativeOf(NativeWindowId id) {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second.get();
}

WaylandWindow* WaylandContext::FindSurface(wl_surface* surface) {
    if (!surface)
        return nullptr;
    for (auto& [id, w] : windows)
        if (w->surface == surface)
            return w.get();
    return nullptr;
}

// A compositor names only the program's own surfaces, so one that is no window's is a
// surface of a frame libdecor draws (its title bar, say). libdecor tells nobody whose
// frame it is: take the decorated window the compositor last configured as active.
// The compositor sends that configure after the focus, so a press on another window's
// title bar is put right when it comes (WaylandDecorations::Configure).
WaylandWindow* WaylandContext::DecorationOwner() {
    WaylandWindow* only = nullptr;
    int decorated = 0;
    for (auto& [id, w] : windows) {
        if (!w->decorFrame)
            continue;
        if (w->decorActivated)
            return w.get();
        only = w.get();
        ++decorated;
    }
    return decorated == 1 ? only : nullptr;
}
