/*
 * Fetches one cursor image through Xcursor and keeps a copy of its pixels.
 */
#include "toolkit/display/wayland/CursorArrow.h"

#include <X11/Xcursor/Xcursor.h>

bool CursorArrow::Load(const char* theme, int size) {
    XcursorImage* image = XcursorLibraryLoadImage("left_ptr", theme, size);
    if (!image)
        return false;
    width = int(image->width);
    height = int(image->height);
    hotX = int(image->xhot);
    hotY = int(image->yhot);
    // The copy must come before the destroy, which frees image->pixels.
    pixels.assign(image->pixels, image->pixels + size_t(image->width) * image->height);
    XcursorImageDestroy(image);
    return width > 0 && height > 0;
}
