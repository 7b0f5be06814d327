/*
 * Moves pixels between memory and PNG files through Cairo image surfaces. Writing goes through a
 * temporary copy laid out with Cairo's stride, while reading decodes into a Cairo surface and
 * paints that onto the canvas's own memory.
 */
#include "toolkit/render/PngFile.h"

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <vector>

status_t PngFile::Write(const Canvas& canvas, const std::string& path) {
    return Write(canvas.Data(), canvas.Width(), canvas.Height(), canvas.Stride(), path);
}

status_t PngFile::Write(const uint8* pixels, int width, int height, int stride,
                        const std::string& path) {
    // The pointer and stride matter only when there are pixels to copy, so a null buffer is
    // accepted if either side is 0.
    if (width < 0 || height < 0 || (width > 0 && height > 0 && (!pixels || stride < width * 4)))
        return B_BAD_VALUE;
    // Cairo wants its own stride and a buffer it may touch; copy row by row.
    int cairoStride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, std::max(width, 1));
    // Zero-filled, so the padded pixel of an empty image comes out black. The vector must outlive
    // the surface, which borrows its memory.
    std::vector<uint8> copy(size_t(cairoStride) * size_t(std::max(height, 1)), 0);
    for (int y = 0; y < height && width > 0; ++y)
        std::memcpy(copy.data() + size_t(y) * size_t(cairoStride),
                    pixels + size_t(y) * size_t(stride), size_t(width) * 4);
    // A PNG cannot be empty: a side of 0 is written as a 1-pixel black image.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        copy.data(), CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1), cairoStride);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? B_OK : B_ERROR;
}

status_t PngFile::Read(const std::string& path, Canvas* canvas) {
    if (!canvas)
        return B_BAD_VALUE;
    std::error_code ec;
    // With the error code passed, a failed lookup does not throw and also ends as
    // B_ENTRY_NOT_FOUND.
    if (!std::filesystem::exists(path, ec))
        return B_ENTRY_NOT_FOUND;
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports failure through an error surface, not null. The canvas is still untouched at
    // this point.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return B_BAD_VALUE;
    }
    int width = cairo_image_surface_get_width(image);
    int height = cairo_image_surface_get_height(image);
    // Resize comes before Data() and Stride() are taken, as the surface below draws straight into
    // that memory.
    canvas->Resize(width, height);
    // The black base shows through where the image is translucent, because cairo_paint blends over
    // it by default.
    canvas->Fill(make_color(0, 0, 0));
    if (width > 0 && height > 0) {
        cairo_surface_t* target = cairo_image_surface_create_for_data(
            canvas->Data(), CAIRO_FORMAT_RGB24, width, height, canvas->Stride());
        cairo_t* cr = cairo_create(target);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Finishes pending drawing before the canvas memory is used directly again.
        cairo_surface_flush(target);
        cairo_surface_destroy(target);
    }
    cairo_surface_destroy(image);
    return B_OK;
}
