#pragma once

#include <cstdint>
#include <vector>

// The cursor theme's arrow, read alone: loading a whole theme puts every cursor it has
// into memory, for the one the program shows. Kept apart from the display, as the
// cursor library's header brings Xlib's names with it.
class CursorArrow {
public:
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> pixels; // premultiplied ARGB, row after row

    // The arrow of `theme` (the default theme when null) at `size` pixels; false when
    // the theme has none.
    bool Load(const char* theme, int size);
};
