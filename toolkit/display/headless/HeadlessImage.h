#pragma once

#include "toolkit/support/SupportDefs.h"
#include "toolkit/support/rgb_color.h"

#include <string>
#include <vector>

// A picture taken from the headless display: 32-bit native-endian xRGB pixels, the
// layout of the frames that windows present, `stride` bytes per row.
class HeadlessImage {
public:
    HeadlessImage() = default;
    HeadlessImage(int width, int height, rgb_color fill);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int Stride() const { return fWidth * 4; }
    const std::vector<uint8>& Pixels() const { return fPixels; }
    bool IsEmpty() const { return fWidth == 0 || fHeight == 0; }

    // Opaque; points outside the image read as transparent black.
    rgb_color PixelAt(int x, int y) const;
    void SetPixel(int x, int y, rgb_color color);
    void FillRect(int x, int y, int width, int height, rgb_color color);
    // Copies a width x height block of xRGB rows to (x, y), clipped to the image.
    void Blit(int x, int y, int width, int height, const uint8* pixels, int stride);

    // Writes the image as a PNG file; false (with *error set when given) on failure.
    bool WritePng(const std::string& path, std::string* error = nullptr) const;

private:
    int fWidth = 0;
    int fHeight = 0;
    std::vector<uint8> fPixels;
};
