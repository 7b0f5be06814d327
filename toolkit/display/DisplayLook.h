#pragma once

#include "toolkit/support/rgb_color.h"

// What the displays themselves paint, the same on the headless screen and on a real
// one, so that a screenshot of either shows the same pixels.

// The screen around the windows on the headless display.
constexpr rgb_color kDesktopColor = {51, 102, 152, 255};

// A window's content before its first frame arrives.
constexpr rgb_color kUnpaintedColor = {0, 0, 0, 255};

// The frame that the display draws around a Floating window's content.
constexpr rgb_color kFloatingBorderColor = {0, 0, 0, 255};
constexpr int kFloatingBorderWidth = 1;
