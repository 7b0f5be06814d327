/*
 * Holds a picture in memory that can be drawn into, read back and saved as PNG. Each pixel is a
 * native-endian 32-bit word with red, green and blue in its low three bytes, the layout of Cairo's
 * RGB24, so WritePng passes the buffer on unconverted. Drawing is clipped to the picture, so
 * rectangles may lie partly or wholly outside.
 */
#include "toolkit/display/headless/HeadlessImage.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace {

// {255, 128, 0} packs to 0xFF8000. Alpha is dropped, which is why PixelAt reports 255 inside the
// picture.
uint32 Pack(rgb_color c) {
    return (uint32(c.red) << 16) | (uint32(c.green) << 8) | uint32(c.blue);
}

} // namespace

HeadlessImage::HeadlessImage(int width, int height, rgb_color fill)
    : fWidth(std::max(width, 0)), fHeight(std::max(height, 0)),
      fPixels(size_t(fWidth) * size_t(fHeight) * 4) {
    FillRect(0, 0, fWidth, fHeight, fill);
}

rgb_color HeadlessImage::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return {0, 0, 0, 0};
    uint32 v;
    std::memcpy(&v, &fPixels[size_t(y) * Stride() + size_t(x) * 4], 4);
    return {uint8(v >> 16), uint8(v >> 8), uint8(v), 255};
}

void HeadlessImage::SetPixel(int x, int y, rgb_color color) {
    FillRect(x, y, 1, 1, color);
}

void HeadlessImage::FillRect(int x, int y, int width, int height, rgb_color color) {
    int left = std::max(x, 0), top = std::max(y, 0);
    int right = std::min(x + width, fWidth), bottom = std::min(y + height, fHeight);
    uint32 v = Pack(color);
    for (int row = top; row < bottom; row++) {
        uint8* p = &fPixels[size_t(row) * Stride()];
        for (int col = left; col < right; col++)
            std::memcpy(p + size_t(col) * 4, &v, 4);
    }
}

void HeadlessImage::Blit(int x, int y, int width, int height, const uint8* pixels, int stride) {
    int left = std::max(x, 0), top = std::max(y, 0);
    int right = std::min(x + width, fWidth), bottom = std::min(y + height, fHeight);
    // Must come before the copy: a negative width cast to size_t would become a huge length.
    if (left >= right || top >= bottom)
        return;
    for (int row = top; row < bottom; row++) {
        // Skips the source pixels that were clipped off: with x = -3, left is 0 and each row
        // starts 12 bytes in.
        const uint8* from = pixels + size_t(row - y) * stride + size_t(left - x) * 4;
        std::memcpy(&fPixels[size_t(row) * Stride() + size_t(left) * 4], from,
                    size_t(right - left) * 4);
    }
}

bool HeadlessImage::WritePng(const std::string& path, std::string* error) const {
    if (IsEmpty()) {
        if (error)
            *error = "the image is empty";
        return false;
    }
    // Cairo only reads the pixels, but its API takes a mutable pointer.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(fPixels.data()), CAIRO_FORMAT_RGB24, fWidth, fHeight, Stride());
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png(surface, path.c_str());
    // Cairo returns a surface object even on failure, so it is destroyed on both paths.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error)
            *error = path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}
