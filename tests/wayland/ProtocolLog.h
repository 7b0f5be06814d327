#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

// What a program's Wayland protocol log (WAYLAND_DEBUG=1 on its standard error) says
// about its main window, read from the log's start: the buffers it attached to the main
// window's surface and to the subsurfaces of libdecor's frame, how it showed them, the
// damage it gave and the pointer events it got. For compositors whose output the tests
// cannot read back, and for what no picture shows (a buffer's size, a viewport's).
struct ProtocolLog {
    struct Attached {
        int width = 0, height = 0;
        int bufferScale = 1;                             // the surface's, as last set
        int destinationWidth = 0, destinationHeight = 0; // its viewport's; 0: none
        size_t line = 0;                                 // where in the log
    };
    std::string mainSurface;             // the main window's toplevel wl_surface
    std::set<std::string> frameSurfaces; // subsurfaces of the main one (libdecor's)
    std::vector<Attached> mainBuffers;   // buffers attached to the main surface, in order
    std::vector<Attached> frameBuffers;  // and to libdecor's
    // The main surface's damage from line `damageSince` on, as one bounding box.
    int damageLeft = 1 << 30, damageTop = 1 << 30, damageRight = -1, damageBottom = -1;
    // The pointer's last place, on the surface it is on, and whether that is the main one.
    bool pointerOnMain = false;
    double pointerX = 0, pointerY = 0;
    size_t buttons = 0;       // button events on the main surface
    size_t pointerEvents = 0; // enters and motions anywhere
    size_t lines = 0;

    static ProtocolLog Read(const std::string& text, size_t damageSince = 0);
};
