#pragma once

#include "toolkit/display/Display.h"
#include "toolkit/display/DisplayLook.h"

#include <string>
#include <vector>

// What every display does alike.
namespace display_shared {

// Where a native window stands: its content in screen pixels, and a pop-up's border
// drawn by the display around it.
struct WindowPlacement {
    DisplayWindowSpec windowSpec;
    int x = 0, y = 0, width = 0, height = 0;

    int Border() const {
        return windowSpec.kind == DisplayWindowKind::Floating ? kFloatingBorderWidth : 0;
    }
    // The pixels it covers on the screen, its border included.
    bool Covers(BPoint p) const {
        const int b = Border();
        return p.x >= x - b && p.x < x + width + b && p.y >= y - b && p.y < y + height + b;
    }
    BRect Frame() const {
        return BRect(float(x), float(y), float(x + width - 1), float(y + height - 1));
    }
};

// A rectangle of a frame's device pixels.
struct DeviceRect {
    int x = 0, y = 0, width = 0, height = 0;
    int64 Area() const { return int64(width) * int64(height); }
};

// The frame's changed rectangles in its own device pixels, each covering the whole device
// pixels of the logical pixels it names (logical pixel x covers ToDevice(x) up to
// ToDevice(x + 1) - 1), clipped to the frame; the whole frame when it names none.
std::vector<DeviceRect> DamagedDeviceRects(const DisplayFrame& frame);

// Stacking layers: pop-ups above alerts above ordinary windows.
int StackingLayer(DisplayWindowKind kind);

// Splits UTF-8 text into its characters, one key press each; a stray byte stands alone.
std::vector<std::string> SplitCharacters(const std::string& text);

} // namespace display_shared
