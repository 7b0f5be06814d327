/*
 * Holds pixels in one packed array, three bytes each with no padding between rows, which PNG
 * reading and writing, cropping and comparing all rely on. Searching tests a few rows directly,
 * then confirms a candidate by cropping it and running the full comparison. Comparison yields a
 * count and a bounding rectangle, which can be turned into text for a test message.
 */
#include "tests/e2e/RgbImage.h"

#include <png.h>

#include <algorithm>
#include <cstring>

// Widened before multiplying, so the byte count is not computed in int. The pixels start out
// black.
RgbImage::RgbImage(int width, int height)
    : fWidth(width), fHeight(height), fPixels(size_t(width) * size_t(height) * 3) {}

bool RgbImage::ReadPng(const std::string& path, RgbImage* image, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = "cannot read " + path + ": " + png.message;
        return false;
    }
    // Transparent parts would be composed on black; the tool writes opaque pictures.
    png.format = PNG_FORMAT_RGB;
    // Decoded into a local picture, so the caller's image stays unchanged if decoding fails. The
    // vector has exactly the size libpng needs for a row stride of 0, meaning rows without
    // padding.
    RgbImage result(int(png.width), int(png.height));
    if (!png_image_finish_read(&png, nullptr, result.fPixels.data(), 0, nullptr)) {
        *error = "cannot decode " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    *image = std::move(result);
    return true;
}

bool RgbImage::WritePng(const std::string& path) const {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(fWidth);
    png.height = png_uint_32(fHeight);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, fPixels.data(), 0, nullptr) != 0;
}

void RgbImage::SetPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
    // In a picture 10 wide, pixel (2, 1) starts at byte (1 * 10 + 2) * 3 = 36. Coordinates are not
    // checked, so the caller must keep them inside the picture.
    uint8_t* p = &fPixels[(size_t(y) * fWidth + x) * 3];
    p[0] = red;
    p[1] = green;
    p[2] = blue;
}

RgbImage RgbImage::Crop(int x, int y, int width, int height) const {
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > fWidth || y + height > fHeight)
        return RgbImage();
    RgbImage result(width, height);
    for (int row = 0; row < height; row++)
        std::copy_n(PixelAt(x, y + row), size_t(width) * 3,
                    &result.fPixels[size_t(row) * width * 3]);
    return result;
}

bool RgbImage::Find(const RgbImage& part, int* left, int* top) const {
    if (part.IsEmpty())
        return false;
    // A part larger than the picture in either direction never enters the loops and is not found.
    for (int y = 0; y + part.fHeight <= fHeight; y++) {
        for (int x = 0; x + part.fWidth <= fWidth; x++) {
            bool same = true;
            // A few rows first: most places fail at once.
            for (int row : {0, part.fHeight / 2, part.fHeight - 1}) {
                if (std::memcmp(PixelAt(x, y + row), part.PixelAt(0, row),
                                size_t(part.fWidth) * 3) != 0) {
                    same = false;
                    break;
                }
            }
            // The sampled rows matching is not enough; the crop compares every row. The bounds of
            // the loops keep the crop inside the picture, so it has the part's size.
            if (same && Crop(x, y, part.fWidth, part.fHeight).CompareWith(part).count == 0) {
                *left = x;
                *top = y;
                return true;
            }
        }
    }
    return false;
}

RgbImage::Difference RgbImage::CompareWith(const RgbImage& other) const {
    Difference d;
    if (fWidth != other.fWidth || fHeight != other.fHeight) {
        // Counts the box that covers both: 10x4 against 8x6 gives 60 pixels, with right 9 and
        // bottom 5.
        d.count = long(std::max(fWidth, other.fWidth)) * std::max(fHeight, other.fHeight);
        d.right = std::max(fWidth, other.fWidth) - 1;
        d.bottom = std::max(fHeight, other.fHeight) - 1;
        return d;
    }
    // Left and top start past the far edge, right and bottom at -1, so the first differing pixel
    // sets all four.
    d.left = fWidth;
    d.top = fHeight;
    for (int y = 0; y < fHeight; y++) {
        for (int x = 0; x < fWidth; x++) {
            const uint8_t* a = PixelAt(x, y);
            const uint8_t* b = other.PixelAt(x, y);
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                continue;
            d.count++;
            d.left = std::min(d.left, x);
            d.top = std::min(d.top, y);
            d.right = std::max(d.right, x);
            d.bottom = std::max(d.bottom, y);
        }
    }
    // Equal pictures get the default rectangle back, whose right and bottom of -1 mark it as
    // empty.
    if (d.count == 0)
        d.left = d.top = 0;
    return d;
}

std::string RgbImage::Difference::Describe() const {
    if (count == 0)
        return "no differing pixels";
    return std::to_string(count) + " differing pixels within (" + std::to_string(left) + ", " +
           std::to_string(top) + ", " + std::to_string(right) + ", " + std::to_string(bottom) + ")";
}
