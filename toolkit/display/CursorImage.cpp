/*
 * Loads a themed pointer image through libXcursor, opened at run time, and works out which size
 * and theme to ask for. The size and theme come from the environment first, then from the
 * desktop's setting, then from a fallback. The results are meant as arguments to the loading step,
 * which copies the pixels out so that nothing of the library's image is kept.
 */
#include "toolkit/display/CursorImage.h"

#include "toolkit/kernel/LoadedLibrary.h"

#include <X11/Xcursor/Xcursor.h>

#include <charconv>
#include <cstdlib>

namespace {

constexpr int kDefaultSize = 24;
constexpr int kLargestSize = 256;

// The names themes give each shape, the traditional one first.
constexpr const char* kArrowNames[] = {"left_ptr", "default", "arrow"};
constexpr const char* kTextNames[] = {"xterm", "text", "ibeam"};

// Reads leading digits only, so " 32px" gives 32, while "0", "-5", "300" and "abc" give nothing.
std::optional<int> SizeFrom(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    int size = 0;
    const std::from_chars_result read =
        std::from_chars(text.data(), text.data() + text.size(), size);
    if (read.ec != std::errc() || size <= 0 || size > kLargestSize)
        return std::nullopt;
    return size;
}

// The cursor library is opened when a themed cursor is first asked for: a session that
// never shows one does not load it. Its header gives the types only.
struct Xcursor {
    decltype(&XcursorLibraryLoadImage) libraryLoadImage = nullptr;
    decltype(&XcursorImageDestroy) imageDestroy = nullptr;
};

const Xcursor* XcursorLibrary() {
    static LoadedLibrary library("libXcursor.so.1", "themed cursors");
    static Xcursor functions;
    // Both functions must be found, since an image that can be loaded must also be freed.
    const bool loaded = library.Open([](auto find) {
        return find(functions.libraryLoadImage, "XcursorLibraryLoadImage") &&
               find(functions.imageDestroy, "XcursorImageDestroy");
    });
    return loaded ? &functions : nullptr;
}

} // namespace

bool CursorImage::Load(DisplayPointerShape shape, int size, const std::string& theme) {
    const Xcursor* xcursor = XcursorLibrary();
    if (xcursor == nullptr)
        return false;
    XcursorImage* image = nullptr;
    // Both name tables need the same length: otherwise the conditional yields a pointer, which a
    // range-for cannot walk.
    for (const char* name : shape == DisplayPointerShape::Text ? kTextNames : kArrowNames)
        if ((image = xcursor->libraryLoadImage(name, theme.empty() ? nullptr : theme.c_str(),
                                               size)) != nullptr)
            break;
    if (!image)
        return false;
    width = int(image->width);
    height = int(image->height);
    hotX = int(image->xhot);
    hotY = int(image->yhot);
    // The copy must come before the image is destroyed; widening first keeps the product from
    // wrapping at 32 bits.
    pixels.assign(image->pixels, image->pixels + size_t(image->width) * image->height);
    xcursor->imageDestroy(image);
    return width > 0 && height > 0;
}

// An unusable XCURSOR_SIZE, such as "0", falls through to the desktop's value instead of ending
// the search.
int CursorImage::ThemeSize(std::optional<std::string_view> desktopSize) {
    if (const char* variable = std::getenv("XCURSOR_SIZE"))
        if (std::optional<int> size = SizeFrom(variable))
            return *size;
    if (desktopSize)
        if (std::optional<int> size = SizeFrom(*desktopSize))
            return *size;
    return kDefaultSize;
}

// An empty result makes Load pass a null theme, leaving the choice to the library.
std::string CursorImage::ThemeName(std::optional<std::string_view> desktopTheme) {
    if (const char* variable = std::getenv("XCURSOR_THEME"); variable && *variable)
        return variable;
    return desktopTheme ? std::string(*desktopTheme) : std::string();
}

const char* CursorImage::Name(DisplayPointerShape shape) {
    return shape == DisplayPointerShape::Text ? kTextNames[0] : kArrowNames[0];
}
