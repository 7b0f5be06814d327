#include "toolkit/render/Canvas.h"

#include <algorithm>
#include <cstring>

namespace {

// Beyond any screen made so far; it keeps a frame's size from overflowing an int.
constexpr int kMostScale = 8;

uint32 Pack(rgb_color c) {
    return 0xff000000u | (uint32(c.red) << 16) | (uint32(c.green) << 8) | uint32(c.blue);
}

} // namespace

Canvas::Canvas(int width, int height) {
    Resize(width, height);
}

void Canvas::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == fWidth && height == fHeight)
        return;
    std::vector<uint8> pixels(size_t(width) * size_t(height) * 4, 0);
    int rows = std::min(height, fHeight);
    size_t rowBytes = size_t(std::min(width, fWidth)) * 4;
    for (int y = 0; rowBytes > 0 && y < rows; ++y) {
        std::memcpy(pixels.data() + size_t(y) * size_t(width) * 4,
                    fPixels.data() + size_t(y) * size_t(fWidth) * 4, rowBytes);
    }
    fPixels.swap(pixels);
    fWidth = width;
    fHeight = height;
}

void Canvas::ResizeLogical(int width, int height, int scale) {
    fScale = std::clamp(scale, 1, kMostScale);
    Resize(std::max(width, 0) * fScale, std::max(height, 0) * fScale);
}

void Canvas::Fill(rgb_color color) {
    uint32 v = Pack(color);
    auto* p = reinterpret_cast<uint32*>(fPixels.data());
    std::fill(p, p + size_t(fWidth) * size_t(fHeight), v);
}

rgb_color Canvas::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return make_color(0, 0, 0);
    uint32 v;
    std::memcpy(&v, fPixels.data() + (size_t(y) * size_t(fWidth) + size_t(x)) * 4, 4);
    return make_color(uint8(v >> 16), uint8(v >> 8), uint8(v));
}

void Canvas::SetPixel(int x, int y, rgb_color color) {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return;
    uint32 v = Pack(color);
    std::memcpy(fPixels.data() + (size_t(y) * size_t(fWidth) + size_t(x)) * 4, &v, 4);
}

std::shared_ptr<const std::vector<uint8>> Canvas::Snapshot() const {
    return std::make_shared<const std::vector<uint8>>(fPixels);
}
