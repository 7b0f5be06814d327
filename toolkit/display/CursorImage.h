#pragma once

#include "toolkit/display/DisplayPointerShape.h"

#include <cstdint>
#include <optional>
#include <string>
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

    // The cursor size in logical pixels that the user chose: XCURSOR_SIZE where it is
    // set to a size, else `desktopSize` (the desktop's settings or the Xcursor.size
    // resource on X11), else 24.
    static int ThemeSize(std::optional<std::string_view> desktopSize = std::nullopt);
    // The cursor theme the user chose: XCURSOR_THEME where it is set, else `desktopTheme`
    // (the desktop's settings on X11); empty for the default theme.
    static std::string ThemeName(std::optional<std::string_view> desktopTheme = std::nullopt);

    // The cursor for `shape` of theme `theme` (ThemeName's; empty: the default theme) at
    // `size` device pixels, under the first of its usual names that the theme has; false
    // when it has none.
    bool Load(DisplayPointerShape shape, int size, const std::string& theme = ThemeName());
    // The name under which cursor themes keep `shape`'s cursor first.
    static const char* Name(DisplayPointerShape shape);
};
