/*
 * Builds a wl_surface for each pointer shape and scale the first time it is asked for and hands
 * out the same one afterwards. Get looks in its table, then tries ThemeBuffer, which copies the
 * image into shared memory of its own, and last turns to libwayland-cursor. Whichever gives a
 * buffer, Get attaches it to a new surface and brings the hot spot into that surface's
 * coordinates. The registry's compositor and shm must be bound before the first call.
 */
#include "toolkit/display/wayland/WaylandCursors.h"

#include "toolkit/display/CursorImage.h"
#include "toolkit/display/wayland/WaylandFrameMemory.h"
#include "toolkit/display/wayland/WaylandRegistry.h"

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

WaylandCursors::WaylandCursors(WaylandRegistry& registry) : fRegistry(registry) {}

// The reference points into a std::map, whose entries do not move when others are added, so it
// holds until Destroy.
const WaylandCursors::Look& WaylandCursors::Get(DisplayPointerShape shape, int scale) {
    const auto key = std::make_pair(shape, scale);
    auto found = fLooks.find(key);
    if (found != fLooks.end())
        return found->second;
    // The entry is made before the search, so a shape found nowhere stays with a null surface and
    // is not looked for again.
    Look& look = fLooks[key];
    // A theme size of 24 at scale 2 asks for 48 pixels.
    const int pixels = CursorImage::ThemeSize() * scale;
    int32 width = 0, height = 0;
    wl_buffer* buffer = look.buffer = ThemeBuffer(shape, pixels, &look, &width, &height);
    if (!buffer) {
        // Not in the theme: the theme library's own, which also has an arrow built in.
        wl_cursor_theme*& theme = fThemes[pixels];
        if (!theme)
            theme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), pixels, fRegistry.shm);
        wl_cursor* cursor =
            theme ? wl_cursor_theme_get_cursor(theme, CursorImage::Name(shape)) : nullptr;
        if (cursor && cursor->image_count > 0) {
            wl_cursor_image* image = cursor->images[0];
            // This buffer belongs to the theme, so it is not put in look.buffer, which Destroy
            // would free.
            buffer = wl_cursor_image_get_buffer(image);
            look.hotX = int32(image->hotspot_x);
            look.hotY = int32(image->hotspot_y);
            width = int32(image->width);
            height = int32(image->height);
        }
    }
    if (buffer) {
        // A buffer at scale k must measure a multiple of k; one that does not is shown
        // at scale 1, larger than asked, rather than refused by the compositor.
        const int bufferScale = width % scale == 0 && height % scale == 0 ? scale : 1;
        look.surface = wl_compositor_create_surface(fRegistry.compositor);
        wl_surface_set_buffer_scale(look.surface, bufferScale);
        wl_surface_attach(look.surface, buffer, 0, 0);
        wl_surface_damage(look.surface, 0, 0, INT32_MAX, INT32_MAX);
        wl_surface_commit(look.surface);
        // Hot spots are read in image pixels: 9 at buffer scale 2 becomes 4.
        look.hotX /= bufferScale;
        look.hotY /= bufferScale;
    }
    return look;
}

wl_buffer* WaylandCursors::ThemeBuffer(DisplayPointerShape shape, int pixels, Look* look,
                                       int32* width, int32* height) {
    CursorImage image;
    if (!image.Load(shape, pixels))
        return nullptr;
    // Four bytes a pixel without padding: an image of 48 by 48 has a stride of 192 and takes 9216
    // bytes.
    const int32 stride = int32(image.width) * 4;
    const size_t bytes = size_t(stride) * size_t(image.height);
    std::shared_ptr<WaylandFrameMemory> memory = WaylandFrameMemory::Create(bytes, {});
    if (!memory)
        return nullptr;
    // Xcursor's pixels are premultiplied ARGB, as wl_shm's ARGB8888 is.
    std::memcpy(memory->Data(), image.pixels.data(), bytes);
    wl_shm_pool* pool = wl_shm_create_pool(fRegistry.shm, memory->File(), int32(bytes));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, image.width, image.height, stride,
                                                  WL_SHM_FORMAT_ARGB8888);
    // The compositor keeps the memory for as long as the buffer.
    wl_shm_pool_destroy(pool);
    look->hotX = image.hotX;
    look->hotY = image.hotY;
    *width = image.width;
    *height = image.height;
    return buffer;
}

void WaylandCursors::Destroy() {
    // Surfaces go before the buffers they show, and the themes last, as the library's buffers are
    // theirs.
    for (auto& [key, look] : fLooks) {
        if (look.surface)
            wl_surface_destroy(look.surface);
        if (look.buffer)
            wl_buffer_destroy(look.buffer);
    }
    fLooks.clear();
    for (auto& [size, theme] : fThemes)
        wl_cursor_theme_destroy(theme);
    fThemes.clear();
}
