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
        // The frame whose edges lines are stacked from (absolute logical pixels,
        // inclusive); see Painter::SnapToFrame.
        bool snapping = false;
        int snapLeft = 0, snapTop = 0, snapRight = -1, snapBottom = -1;
        rgb_color high = make_color(0, 0, 0);
        rgb_color low = make_color(255, 255, 255);
        bool smoothing = false;
    };

    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PixelScale scale;
    double deviceToLogical = 1; // 1 / scale
    State state;
    std::vector<State> saved;

    bool ClipEmpty() const {
        return state.clipRight < state.clipLeft || state.clipBottom < state.clipTop;
    }
    // Puts origin and clip into the Cairo context.
    void Apply();
    // The device edge of absolute logical edge x (or y): on the snapping frame's lines
    // near its edges, else the nearest device pixel.
    int DeviceX(int x) const;
    int DeviceY(int y) const;
    // Adds to the path the device pixels left..right-1 × top..bottom-1.
    void DeviceRectangle(int left, int top, int right, int bottom);
    // Adds the pixels of the absolute logical rectangle l..r × t..b (inclusive).
    void LogicalRectangle(int l, int t, int r, int b);
    // Moves the current point to (x, y), in the context's coordinates, or at a fractional
    // scale to the device pixel corner nearest it, so that text drawn there sits on whole
    // device pixels as the look's edges do.
    void MoveToPixel(double x, double y);
    void SetSource(rgb_color c);
};
