#pragma once

// Internal to toolkit/render: what a Painter holds, for the classes of this folder that
// draw through Cairo directly.

#include "toolkit/render/Painter.h"

#include <cairo.h>

#include <vector>

struct Painter::Impl {
    struct PixelRect {
        int left, top, right, bottom; // canvas pixels, inclusive
    };
    struct State {
        int originX = 0;
        int originY = 0;
        // Logical canvas pixels, inclusive; empty when right < left.
        int clipLeft = 0, clipTop = 0, clipRight = -1, clipBottom = -1;
        // When set, the clip is only these parts of the rectangle above.
        int partCount = 0;
        PixelRect parts[kMaxClipRects];
        rgb_color high = make_color(0, 0, 0);
        rgb_color low = make_color(255, 255, 255);
        bool smoothing = false;
    };

    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    State state;
    std::vector<State> saved;

    bool ClipEmpty() const {
        return state.clipRight < state.clipLeft || state.clipBottom < state.clipTop;
    }
    // Puts origin and clip into the Cairo context.
    void Apply();
    void SetSource(rgb_color c);
};
