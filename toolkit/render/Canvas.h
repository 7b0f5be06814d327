#pragma once

#include "toolkit/support/SupportDefs.h"
#include "toolkit/support/rgb_color.h"

#include <memory>
#include <vector>

// A back buffer: width × height pixels of 32-bit native-endian xRGB (Cairo's RGB24, the
// format of a DisplayFrame), Stride() bytes per row. Either side may be 0. Not locked:
// the window that owns it draws into it under its own lock.
class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int Stride() const { return fWidth * 4; }
    uint8* Data() { return fPixels.data(); }
    const uint8* Data() const { return fPixels.data(); }
    size_t ByteSize() const { return fPixels.size(); }

    // Changes the size; the pixels both sizes share keep their colour, new ones are
    // black. Negative sides count as 0.
    void Resize(int width, int height);
    void Fill(rgb_color color);

    // The colour at (x, y), alpha 255; black outside the canvas.
    rgb_color PixelAt(int x, int y) const;
    void SetPixel(int x, int y, rgb_color color);

    // A copy of the pixels, for a DisplayFrame or a screenshot that outlives the next draw.
    std::shared_ptr<const std::vector<uint8>> Snapshot() const;

private:
    int fWidth = 0;
    int fHeight = 0;
    std::vector<uint8> fPixels;
};
