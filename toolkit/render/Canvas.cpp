/*
 * Stores a picture as rows of 4-byte pixels without padding, either in its own vector or in memory
 * lent to it. fData points at whichever is in use, and the pixel access goes through it. Over and
 * Part borrow memory, while copying, Resize to another size and Snapshot allocate new storage. The
 * stored width and height are device pixels; the scale serves to convert logical sizes into them.
 */
#include "toolkit/render/Canvas.h"

#include <algorithm>
#include <cstring>

namespace {

// Beyond any screen made so far; it keeps a frame's size from overflowing an int.
constexpr PixelScale kMostScale = 8;

// The top byte is filled with ff: red 255, green 128, blue 0 gives 0xffff8000.
uint32 Pack(rgb_color c) {
    return 0xff000000u | (uint32(c.red) << 16) | (uint32(c.green) << 8) | uint32(c.blue);
}

} // namespace

Canvas::Canvas(int width, int height) {
    Resize(width, height);
}

Canvas Canvas::Over(uint8* data, int width, int height, PixelScale scale) {
    Canvas canvas;
    canvas.fScale = scale.Clamped(1, kMostScale);
    canvas.fWidth = canvas.fScale.ToDevice(std::max(width, 0));
    canvas.fHeight = canvas.fScale.ToDevice(std::max(height, 0));
    canvas.fData = data;
    return canvas;
}

Canvas Canvas::Part(uint8* data, int x, int y, int width, int height, PixelScale scale) {
    Canvas canvas;
    canvas.fScale = scale.Clamped(1, kMostScale);
    // These sides are device pixels already, so unlike in Over the scale is stored but not applied
    // to them.
    canvas.fWidth = std::max(width, 0);
    canvas.fHeight = std::max(height, 0);
    canvas.fOriginX = x;
    canvas.fOriginY = y;
    canvas.fPart = true;
    canvas.fData = data;
    return canvas;
}

// fPixels is declared before fData and so is initialised first; fData can therefore take the
// address of the finished copy.
Canvas::Canvas(const Canvas& other)
    : fWidth(other.fWidth), fHeight(other.fHeight), fScale(other.fScale), fOriginX(other.fOriginX),
      fOriginY(other.fOriginY), fPart(other.fPart),
      fPixels(other.fData, other.fData + other.ByteSize()), fData(fPixels.data()) {}

Canvas& Canvas::operator=(const Canvas& other) {
    // The copy is made before this canvas is touched, so a failed allocation leaves it as it was.
    if (this != &other)
        *this = Canvas(other);
    return *this;
}

Canvas::Canvas(Canvas&& other) noexcept
    : fWidth(other.fWidth), fHeight(other.fHeight), fScale(other.fScale), fOriginX(other.fOriginX),
      fOriginY(other.fOriginY), fPart(other.fPart), fPixels(std::move(other.fPixels)),
      fData(other.fData) {
    // Leaves the source as an empty canvas, without a pointer into storage that now belongs to
    // this one.
    other = Canvas();
}

Canvas& Canvas::operator=(Canvas&& other) noexcept {
    if (this == &other)
        return *this;
    // A vector's move keeps its storage where it is, so a pointer into it stays good.
    fWidth = other.fWidth;
    fHeight = other.fHeight;
    fScale = other.fScale;
    fOriginX = other.fOriginX;
    fOriginY = other.fOriginY;
    fPart = other.fPart;
    fPixels = std::move(other.fPixels);
    fData = other.fData;
    other.fWidth = other.fHeight = 0;
    other.fOriginX = other.fOriginY = 0;
    other.fPart = false;
    other.fScale = PixelScale();
    other.fPixels.clear();
    other.fData = nullptr;
    return *this;
}

void Canvas::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size keeps the storage, so a canvas over lent memory goes on drawing there.
    if (width == fWidth && height == fHeight)
        return;
    std::vector<uint8> pixels(size_t(width) * size_t(height) * 4, 0);
    int rows = std::min(height, fHeight);
    // The old and new rows differ in length, so they are copied one by one: from 4 × 3 to 2 × 5,
    // three rows of 8 bytes move from offsets 0, 16, 32 to 0, 8, 16.
    size_t rowBytes = size_t(std::min(width, fWidth)) * 4;
    for (int y = 0; rowBytes > 0 && y < rows; ++y) {
        std::memcpy(pixels.data() + size_t(y) * size_t(width) * 4,
                    fData + size_t(y) * size_t(fWidth) * 4, rowBytes);
    }
    fPixels.swap(pixels);
    fData = fPixels.data();
    fWidth = width;
    fHeight = height;
}

void Canvas::ResizeLogical(int width, int height, PixelScale scale) {
    // Set before Resize, which may return early: the scale changes even if the pixel size does
    // not. 100 × 50 at 1.5 gives 150 × 75 pixels.
    fScale = scale.Clamped(1, kMostScale);
    Resize(fScale.ToDevice(std::max(width, 0)), fScale.ToDevice(std::max(height, 0)));
}

void Canvas::Fill(rgb_color color) {
    uint32 v = Pack(color);
    auto* p = reinterpret_cast<uint32*>(fData);
    std::fill(p, p + size_t(fWidth) * size_t(fHeight), v);
}

rgb_color Canvas::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return make_color(0, 0, 0);
    uint32 v;
    std::memcpy(&v, fData + (size_t(y) * size_t(fWidth) + size_t(x)) * 4, 4);
    return make_color(uint8(v >> 16), uint8(v >> 8), uint8(v));
}

void Canvas::SetPixel(int x, int y, rgb_color color) {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return;
    uint32 v = Pack(color);
    std::memcpy(fData + (size_t(y) * size_t(fWidth) + size_t(x)) * 4, &v, 4);
}

std::shared_ptr<const std::vector<uint8>> Canvas::Snapshot() const {
    return std::make_shared<const std::vector<uint8>>(fData, fData + ByteSize());
}
