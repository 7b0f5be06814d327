#pragma once

#include "toolkit/support/SupportDefs.h"

// A colour: red, green, blue and alpha, a byte each.
struct rgb_color {
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    uint8 alpha = 255;

    constexpr bool operator==(const rgb_color&) const = default;
};

constexpr rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255) {
    return {r, g, b, a};
}

// The view colour that means "do not erase the background".
constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
