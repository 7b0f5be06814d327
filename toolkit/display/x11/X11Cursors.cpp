/*
 * Makes the server-side cursor for a pointer shape and keeps it for reuse. Cursor looks in its map
 * first, then tries FromTheme, which uploads an ARGB image and turns it into a cursor through
 * RENDER, and falls back to FromCursorFont. ArgbFormat asks the server once for the picture format
 * that the upload needs and remembers the answer, a failure included. The cursors belong to this
 * object and are freed through the connection, which must still be open when it is destroyed.
 */
#include "toolkit/display/x11/X11Cursors.h"

#include "toolkit/display/CursorImage.h"

#include <xcb/render.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The core cursor font's glyphs for each shape; the mask is the next glyph.
constexpr uint16 kArrowGlyph = 68; // left_ptr
// The glyph numbers are even, with the mask at the odd number after: 152 is drawn through mask
// 153.
constexpr uint16 kTextGlyph = 152; // xterm

} // namespace

X11Cursors::X11Cursors(xcb_connection_t* c, xcb_window_t root, int logicalSize, std::string theme)
    : fConnection(c), fRoot(root), fLogicalSize(logicalSize), fTheme(std::move(theme)) {}

X11Cursors::~X11Cursors() {
    for (const auto& entry : fCursors)
        if (entry.second != XCB_NONE)
            xcb_free_cursor(fConnection, entry.second);
}

// The key is the rounded device size, not the scale, so scales that round alike share a cursor: a
// logical size of 24 at scale 1.5 gives 36.
xcb_cursor_t X11Cursors::Cursor(DisplayPointerShape shape, PixelScale scale) {
    const int size = int(std::lround(double(fLogicalSize) * scale.Value()));
    const auto key = std::make_pair(shape, size);
    auto found = fCursors.find(key);
    if (found != fCursors.end())
        return found->second;
    xcb_cursor_t cursor = FromTheme(shape, size);
    if (cursor == XCB_NONE)
        cursor = FromCursorFont(shape);
    // Stored even when it is XCB_NONE, so that a shape which cannot be made is not tried again on
    // each call.
    fCursors[key] = cursor;
    return cursor;
}

uint32 X11Cursors::ArgbFormat() {
    if (fFormatAsked)
        return fArgbFormat;
    // Set before the queries, so that each early return below leaves a lasting 0 and later calls
    // cost no round trip.
    fFormatAsked = true;
    // RENDER made cursors from pictures from version 0.5 on.
    xcb_render_query_version_reply_t* version = xcb_render_query_version_reply(
        fConnection, xcb_render_query_version(fConnection, 0, 11), nullptr);
    // Version 0.4 fails, 0.5 and 1.0 pass; a missing reply counts as no support.
    const bool cursors = version && (version->major_version > 0 || version->minor_version >= 5);
    std::free(version);
    if (!cursors)
        return 0;
    xcb_render_query_pict_formats_reply_t* formats = xcb_render_query_pict_formats_reply(
        fConnection, xcb_render_query_pict_formats(fConnection), nullptr);
    if (!formats)
        return 0;
    for (xcb_render_pictforminfo_iterator_t it =
             xcb_render_query_pict_formats_formats_iterator(formats);
         it.rem > 0; xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& f = *it.data;
        const xcb_render_directformat_t& d = f.direct;
        // Accepts only the layout with alpha in the top byte, then red, green and blue, where
        // opaque red is 0xffff0000. Another 32-bit layout would show the image's channels swapped.
        if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 32 && d.alpha_shift == 24 &&
            d.alpha_mask == 0xff && d.red_shift == 16 && d.red_mask == 0xff && d.green_shift == 8 &&
            d.green_mask == 0xff && d.blue_shift == 0 && d.blue_mask == 0xff) {
            fArgbFormat = f.id;
            break;
        }
    }
    std::free(formats);
    return fArgbFormat;
}

xcb_cursor_t X11Cursors::FromTheme(DisplayPointerShape shape, int size) {
    CursorImage image;
    // The theme is tried before the format is asked for, so a shape that the theme lacks causes no
    // query to the server.
    if (!image.Load(shape, size, fTheme))
        return XCB_NONE;
    const uint32 format = ArgbFormat();
    if (format == 0)
        return XCB_NONE;
    // A Z-pixmap of depth 32 goes in the server's byte order.
    const xcb_setup_t* setup = xcb_get_setup(fConnection);
    const bool serverBigEndian = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    // Swaps only when the two byte orders differ: 0x80112233 becomes 0x33221180 in memory order
    // for the other side.
    if (serverBigEndian != (std::endian::native == std::endian::big))
        for (uint32_t& pixel : image.pixels)
            pixel = __builtin_bswap32(pixel);

    xcb_connection_t* c = fConnection;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 32, pixmap, fRoot, uint16(image.width), uint16(image.height));
    // Created on the pixmap rather than the root, because a graphics context works only with
    // drawables of its own depth, here 32.
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // Rows of four-byte pixels need no padding, so the data is the pixel array as it stands: a 24
    // by 24 image is 2304 bytes.
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16(image.width),
                  uint16(image.height), 0, 0, 0, 32, uint32(image.pixels.size() * 4),
                  reinterpret_cast<const uint8*>(image.pixels.data()));
    const xcb_render_picture_t picture = xcb_generate_id(c);
    xcb_render_create_picture(c, picture, pixmap, format, 0, nullptr);
    const xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_render_create_cursor(c, cursor, picture, uint16(image.hotX), uint16(image.hotY));
    // The cursor keeps its own copy of the picture's pixels.
    xcb_render_free_picture(c, picture);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    return cursor;
}

// Takes no size, as the core font's glyphs do not scale; Cursor still stores a separate cursor for
// each size asked for.
xcb_cursor_t X11Cursors::FromCursorFont(DisplayPointerShape shape) {
    xcb_connection_t* c = fConnection;
    const xcb_font_t font = xcb_generate_id(c);
    static constexpr char kFontName[] = "cursor";
    xcb_void_cookie_t opened =
        xcb_open_font_checked(c, font, uint16(std::strlen(kFontName)), kFontName);
    // The check waits for the server, so a missing font is found here and not as a later error on
    // a cursor already handed out. The error is the caller's to free.
    if (xcb_generic_error_t* error = xcb_request_check(c, opened)) {
        std::free(error);
        return XCB_NONE;
    }
    // Shapes other than Text all fall back to the arrow.
    const uint16 glyph = shape == DisplayPointerShape::Text ? kTextGlyph : kArrowGlyph;
    const xcb_cursor_t cursor = xcb_generate_id(c);
    // The same font supplies glyph and mask; the colours make a black shape on white.
    xcb_create_glyph_cursor(c, cursor, font, font, glyph, uint16(glyph + 1), 0, 0, 0, 0xffff,
                            0xffff, 0xffff);
    // The cursor does not depend on the font once made, so the font can be closed at once.
    xcb_close_font(c, font);
    return cursor;
}
