#pragma once

#include "toolkit/support/PixelScale.h"
#include "toolkit/support/SupportDefs.h"
#include "toolkit/support/rgb_color.h"

#include <memory>
#include <vector>

// A back buffer: width × height pixels of 32-bit native-endian xRGB (Cairo's RGB24, the
// format of a DisplayFrame), Stride() bytes per row. Either side may be 0. Not locked:
// the window that owns it draws into it under its own lock.
//
// Its scale is the number of pixels per logical pixel along each side (1 unless set, in
// steps of 1/120): a Painter draws in logical coordinates, at scale 2 each of them covers
// 2 × 2 pixels of the canvas, and at 1.5 logical pixel x covers the pixels
// Scale().ToDevice(x) up to ToDevice(x + 1) - 1. Width, Height, PixelAt and SetPixel are
// in pixels.
//
// A canvas either owns its pixels or draws into memory someone else owns (a frame the
// display will show), so that nothing has to be copied there afterwards.
class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height);
    // A canvas over `data`, which it does not own: width·scale × height·scale pixels,
    // rounded (scale clamped to 1..8), Stride() bytes a row. The memory must hold
    // ByteSize() bytes and outlive the canvas, or its next change of size, which gives it
    // pixels of its own.
    static Canvas Over(uint8* data, int width, int height, PixelScale scale);
    // A canvas over `data` for part of a larger picture: the width × height device pixels
    // whose top-left one is (x, y) in the picture, at `scale`. A Painter on it draws in
    // the picture's coordinates, so the part comes out as it does in the whole.
    static Canvas Part(uint8* data, int x, int y, int width, int height, PixelScale scale);
    // Copies own their pixels, whatever the original draws into.
    Canvas(const Canvas& other);
    Canvas& operator=(const Canvas& other);
    Canvas(Canvas&& other) noexcept;
    Canvas& operator=(Canvas&& other) noexcept;

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    PixelScale Scale() const { return fScale; }
    // Where pixel (0, 0) lies in the picture this canvas is part of, in device pixels.
    int OriginX() const { return fOriginX; }
    int OriginY() const { return fOriginY; }
    bool IsPart() const { return fPart; }
    // The logical pixels a Painter can reach: those whose pixels all lie on the canvas.
    int LogicalWidth() const { return fScale.ToLogical(fWidth); }
    int LogicalHeight() const { return fScale.ToLogical(fHeight); }
    int Stride() const { return fWidth * 4; }
    uint8* Data() { return fData; }
    const uint8* Data() const { return fData; }
    size_t ByteSize() const { return size_t(fWidth) * size_t(fHeight) * 4; }
    // Whether the pixels are the canvas's own rather than memory it was put over.
    bool OwnsPixels() const { return fData == fPixels.data(); }

    // Changes the size; the pixels both sizes share keep their colour, new ones are
    // black. Negative sides count as 0.
    void Resize(int width, int height);
    // Gives the canvas `width` × `height` logical pixels at `scale` (clamped to 1..8),
    // that is width·scale × height·scale pixels, rounded. A change of scale keeps the
    // pixels but not their meaning: the owner must draw everything again.
    void ResizeLogical(int width, int height, PixelScale scale);
    void Fill(rgb_color color);

    // The colour at (x, y), alpha 255; black outside the canvas.
    rgb_color PixelAt(int x, int y) const;
    void SetPixel(int x, int y, rgb_color color);

    // A copy of the pixels, for a DisplayFrame or a screenshot that outlives the next draw.
    std::shared_ptr<const std::vector<uint8>> Snapshot() const;

private:
    int fWidth = 0;
    int fHeight = 0;
    PixelScale fScale;
    int fOriginX = 0;
    int fOriginY = 0;
    bool fPart = false;
    std::vector<uint8> fPixels;
    uint8* fData = nullptr; // fPixels.data(), or the memory the canvas was put over
};
