// wl_pointer's axis frames as the wheel steps they make, fed event by event as a
// compositor sends them (sway's headless backend scrolls only what its virtual pointer
// is told, so the high-resolution wheel of a newer seat is fed here).

#include "toolkit/display/wayland/WaylandScroll.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using S = WaylandScroll;

// One frame's events: the source (or none), then per vertical and horizontal axis what
// was sent.
struct AxisEvents {
    std::optional<double> value;
    std::optional<int32> discrete;
    std::optional<int32> value120;
};
struct FrameCase {
    const char* name;
    std::optional<uint32> source;
    AxisEvents vertical, horizontal;
    std::optional<S::Wheel> expected;
};

void Feed(S& scroll, uint32 axis, const AxisEvents& e) {
    if (e.value120)
        scroll.Value120(axis, *e.value120);
    if (e.discrete)
        scroll.Discrete(axis, *e.discrete);
    if (e.value)
        scroll.Axis(axis, *e.value);
}

std::optional<S::Wheel> RunFrame(S& scroll, const FrameCase& c) {
    if (c.source)
        scroll.Source(*c.source);
    Feed(scroll, S::kVertical, c.vertical);
    Feed(scroll, S::kHorizontal, c.horizontal);
    return scroll.Frame();
}

TEST(WaylandScroll, FramesGiveNotchesByTheirSource) {
    // Run in order on one object: what a frame leaves behind must not reach the next.
    const FrameCase cases[] = {
        {"a notch of a wheel at version 8", S::kWheel, {15, {}, 120}, {}, S::Wheel{0, 1}},
        {"a fine wheel's eighth of a notch", S::kWheel, {1.875, {}, -15}, {}, S::Wheel{0, -0.125f}},
        {"a notch at versions 5 to 7", S::kWheel, {15, 1, {}}, {}, S::Wheel{0, 1}},
        {"a wheel's step short of a notch, in its units",
         S::kWheel,
         {7.5, {}, {}},
         {},
         S::Wheel{0, 0.5f}},
        {"a tilt to the left", S::kWheelTilt, {}, {-15, -1, {}}, S::Wheel{-1, 0}},
        {"two fingers on a touchpad, by pixels",
         S::kFinger,
         {4, {}, {}},
         {-2, {}, {}},
         S::Wheel{-0.2f, 0.4f}},
        {"a continuous device", S::kContinuous, {25, {}, {}}, {}, S::Wheel{0, 2.5f}},
        {"no source told", {}, {10, {}, {}}, {}, S::Wheel{0, 1}},
        {"the fingers lifted: a stop, no step", S::kFinger, {}, {}, std::nullopt},
        {"an empty frame (a button's)", {}, {}, {}, std::nullopt},
    };
    S scroll;
    for (const FrameCase& c : cases) {
        const std::optional<S::Wheel> wheel = RunFrame(scroll, c);
        ASSERT_EQ(wheel.has_value(), c.expected.has_value()) << c.name;
        if (!wheel)
            continue;
        EXPECT_FLOAT_EQ(wheel->dx, c.expected->dx) << c.name;
        EXPECT_FLOAT_EQ(wheel->dy, c.expected->dy) << c.name;
    }
}

TEST(WaylandScroll, AnOldSeatsAxisEventIsAStepAtOnce) {
    const S::Wheel down = S::Unframed(S::kVertical, 10);
    EXPECT_FLOAT_EQ(down.dy, 1);
    EXPECT_FLOAT_EQ(down.dx, 0);
    const S::Wheel left = S::Unframed(S::kHorizontal, -5);
    EXPECT_FLOAT_EQ(left.dx, -0.5f);
    EXPECT_FLOAT_EQ(left.dy, 0);
}

} // namespace
