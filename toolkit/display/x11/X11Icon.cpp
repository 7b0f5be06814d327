/*
 * Turns the built-in PNGs into one flat list of 32-bit words. Read feeds each PNG to cairo from
 * memory, a repaint brings it to one known pixel format, and the loop appends width, height and
 * pixels row by row. No separator stands between sizes, so width times height tells where the next
 * begins.
 */
#include "toolkit/display/x11/X11Icon.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace {

struct Reader {
    const unsigned char* data;
    size_t size;
    size_t offset = 0;
};

cairo_status_t Read(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    // The offset never passes size, so the subtraction cannot wrap. A short read fails whole and
    // copies nothing.
    if (reader->size - reader->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::vector<uint32_t> X11Icon::NetWmIcon() {
    std::vector<uint32_t> out;
    for (int i = 0; i < kPngCount; i++) {
        Reader reader{kPngs[i].data, kPngs[i].size};
        cairo_surface_t* png = cairo_image_surface_create_from_png_stream(Read, &reader);
        if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
            // An error surface must be destroyed too; skipping it leaves the other sizes usable.
            cairo_surface_destroy(png);
            continue;
        }
        // Whatever format the PNG decoded to, draw it into premultiplied ARGB32.
        const int width = cairo_image_surface_get_width(png);
        const int height = cairo_image_surface_get_height(png);
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(argb);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, png, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(argb);
        cairo_surface_destroy(png);

        out.push_back(uint32_t(width));
        out.push_back(uint32_t(height));
        const unsigned char* base = cairo_image_surface_get_data(argb);
        const int stride = cairo_image_surface_get_stride(argb);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                uint32_t p;
                std::memcpy(&p, base + size_t(y) * stride + size_t(x) * 4, 4);
                // _NET_WM_ICON wants straight alpha.
                const uint32_t a = p >> 24;
                // Alpha 0 and 255 need no division, and 0 would divide by zero. Otherwise each
                // channel is scaled back: alpha 128 with red 64 gives 64 * 255 / 128 = 127. The
                // cap at 255 keeps a channel larger than its alpha from spilling into its
                // neighbour.
                if (a != 0 && a != 255) {
                    const uint32_t r = std::min<uint32_t>(255, ((p >> 16) & 0xff) * 255 / a);
                    const uint32_t g = std::min<uint32_t>(255, ((p >> 8) & 0xff) * 255 / a);
                    const uint32_t b = std::min<uint32_t>(255, (p & 0xff) * 255 / a);
                    p = (a << 24) | (r << 16) | (g << 8) | b;
                }
                out.push_back(p);
            }
        }
        cairo_surface_destroy(argb);
    }
    return out;
}
