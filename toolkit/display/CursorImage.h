#pragma once

#include "toolkit/display/DisplayPointerShape.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// One cursor of the user's theme, read alone: loading a whole theme puts every cursor it
// has into memory, for the two the program shows. Kept apart from the displays, as the
// cursor library's header brings Xlib's names with it.
class CursorImage {
public:
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> pixels; // premultiplied ARGB, row after row

    // The cursor for `shape` of the theme XCURSOR_THEME names (the default theme when
    // it is unset) at `size` device pixels, under the first of its usual names that the
    // theme has; false when it has none.
    bool Load(DisplayPointerShape shape, int size);

    // The cursor size in logical pixels that the user chose: XCURSOR_SIZE where it is
    // set to a size, else `resourceSize` (the Xcursor.size resource on X11), else 24.
    static int ThemeSize(std::optional<std::string_view> resourceSize = std::nullopt);
    // The name under which cursor themes keep `shape`'s cursor first.
    static const char* Name(DisplayPointerShape shape);
};
