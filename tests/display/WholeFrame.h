#pragma once

#include "toolkit/display/Display.h"
#include "toolkit/display/FrameMemory.h"

#include <memory>

// A frame of width × height pixels over `pixels` (four bytes each, rows packed), at
// scale 1 and damaged whole: what the display tests present.
inline DisplayFrame WholeFrame(std::shared_ptr<const FrameMemory> pixels, int width, int height) {
    DisplayFrame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = width * 4;
    frame.pixels = std::move(pixels);
    frame.dirty = {BRect(0, 0, float(width - 1), float(height - 1))};
    return frame;
}
