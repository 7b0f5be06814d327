/*
 * Stateless helpers that rank windows for stacking, turn a frame's logical damage into clipped
 * device rectangles, and cut UTF-8 text by its lead bytes.
 */
#include "toolkit/display/DisplayShared.h"

#include <algorithm>
#include <cmath>

namespace display_shared {

int StackingLayer(DisplayWindowKind kind) {
    switch (kind) {
    case DisplayWindowKind::Titled:
        return 0;
    case DisplayWindowKind::Modal:
        return 1;
    case DisplayWindowKind::Floating:
        return 2;
    }
    return 0;
}

std::vector<DeviceRect> DamagedDeviceRects(const DisplayFrame& frame) {
    std::vector<DeviceRect> rects;
    if (frame.dirty.empty()) {
        if (frame.width > 0 && frame.height > 0)
            rects.push_back({0, 0, frame.width, frame.height});
        return rects;
    }
    const PixelScale s = frame.scale;
    // Invalid entries are skipped, so a list holding nothing but those yields no rectangles rather
    // than the whole frame.
    for (const BRect& d : frame.dirty) {
        if (!d.IsValid())
            continue;
        const int left = std::clamp(s.ToDevice(int(std::floor(d.left))), 0, frame.width);
        const int top = std::clamp(s.ToDevice(int(std::floor(d.top))), 0, frame.height);
        // BRect edges are inclusive, hence the extra pixel: at scale 2, logical columns 3 to 4
        // give device columns 6 up to but not including 10.
        const int right = std::clamp(s.ToDevice(int(std::ceil(d.right)) + 1), 0, frame.width);
        const int bottom = std::clamp(s.ToDevice(int(std::ceil(d.bottom)) + 1), 0, frame.height);
        if (right > left && bottom > top)
            rects.push_back({left, top, right - left, bottom - top});
    }
    return rects;
}

std::vector<std::string> SplitCharacters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        size_t n = c < 0x80           ? 1
                   : (c >> 5) == 0x6  ? 2
                   : (c >> 4) == 0xe  ? 3
                   : (c >> 3) == 0x1e ? 4
                                      : 1;
        // A sequence that the end of the text cuts short comes out as the bytes left: a final 0xE2
        // alone gives one byte.
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

} // namespace display_shared
