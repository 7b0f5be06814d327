#pragma once

#include "toolkit/display/WindowManagerModel.h"
#include "toolkit/display/wayland/WaylandTextInput.h"
#include "toolkit/display/wayland/WaylandWindow.h"

#include <map>
#include <memory>

struct wl_surface;

// What the Wayland display's parts share, on the display thread: the window-manager
// model with the events it has made and not yet delivered, the Wayland side of each
// window, and the seat's text input. Each part is given this and the few other parts
// it talks to when it is made; none reaches into another's state.
struct WaylandContext {
    using Model = WindowManagerModel;

    Model model;
    std::map<NativeWindowId, std::unique_ptr<WaylandWindow>> windows;
    // Where the compositor relays an input method.
    std::unique_ptr<WaylandTextInput> textInput;

    // Hands the model's events to the windows. Sinks only post messages, so nothing
    // comes back into the display from here. The text input follows the active window
    // first, as the model may just have moved it.
    void Deliver();

    WaylandWindow* NativeOf(NativeWindowId id);
    // The window whose surface that is; null for none, or for a surface of libdecor's.
    WaylandWindow* FindSurface(wl_surface* surface);
    // The window a surface of libdecor's frame belongs to, as far as can be told.
    WaylandWindow* DecorationOwner();
};
