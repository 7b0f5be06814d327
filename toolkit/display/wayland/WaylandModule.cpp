// The entry point of the module that holds the Wayland display.

#include "toolkit/display/DisplayModule.h"
#include "toolkit/display/wayland/WaylandDisplay.h"

extern "C" __attribute__((visibility("default"))) Display*
AtomariumOpenDisplay(std::string* error) {
    static_assert(std::is_same_v<decltype(&AtomariumOpenDisplay), OpenDisplayEntry>);
    return WaylandDisplay::Open(error).release();
}
