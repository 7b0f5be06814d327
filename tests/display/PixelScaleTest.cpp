#include "toolkit/support/PixelScale.h"

#include <gtest/gtest.h>

namespace {

TEST(PixelScaleTest, LogicalEdgesLandOnTheNearestDevicePixel) {
    struct Case {
        int units;
        int logical;
        int device;
    } cases[] = {
        {120, 7, 7},       {240, 7, 14},    {360, -2, -6},   {150, 1, 1},
        {150, 2, 3},       {150, 788, 985}, // 1.25: the main window's width
        {180, 1, 2},       {180, 2, 3},     {180, 3, 5},     {180, 788, 1182},
        {180, -1, -1},     {180, -3, -4},   {210, 549, 961}, // 1.75: the main window's height
        {239, 1000, 1992},
    };
    for (const Case& c : cases) {
        const PixelScale scale = PixelScale::FromUnits(c.units);
        EXPECT_EQ(scale.ToDevice(c.logical), c.device) << c.units << " " << c.logical;
    }
}

// Every device pixel belongs to exactly one logical pixel, the one whose span holds it,
// so that a pointer on the last device pixel of a control is on the control.
TEST(PixelScaleTest, EveryDevicePixelMapsBackToTheLogicalPixelThatCoversIt) {
    for (int units = 120; units <= 360; ++units) {
        const PixelScale scale = PixelScale::FromUnits(units);
        for (int device = -50; device < 400; ++device) {
            const int logical = scale.ToLogical(device);
            ASSERT_LE(scale.ToDevice(logical), device) << units << " " << device;
            ASSERT_LT(device, scale.ToDevice(logical + 1)) << units << " " << device;
        }
    }
}

TEST(PixelScaleTest, WholeLinesAndLimits) {
    struct Case {
        double value;
        int units;
        int whole;
        bool isWhole;
    } cases[] = {
        {1, 120, 1, true},       {1.25, 150, 1, false}, {1.5, 180, 2, false},
        {1.75, 210, 2, false},   {2, 240, 2, true},     {2.5, 300, 3, false},
        {0.5, 120, 1, true},     {9, 360, 3, true},     {1.0041, 120, 1, true},
        {1.0042, 121, 1, false}, // 120.5 rounds up
    };
    for (const Case& c : cases) {
        const PixelScale scale = PixelScale::Nearest(c.value, 1, 3);
        EXPECT_EQ(scale.Units(), c.units) << c.value;
        EXPECT_EQ(scale.Whole(), c.whole) << c.value;
        EXPECT_EQ(scale.IsWhole(), c.isWhole) << c.value;
    }
    EXPECT_EQ(PixelScale::Nearest(0.0 / 0.0, 1, 3), PixelScale(1));
    EXPECT_EQ(PixelScale(0), PixelScale(1));
    EXPECT_LT(PixelScale::FromUnits(150), PixelScale(2));
}

} // namespace
