#pragma once

#include "toolkit/support/SupportDefs.h"

#include <optional>

// Turns wl_pointer's axis events into the toolkit's wheel steps, in notches (down and
// right positive; a fraction of a notch scrolls that fraction of its pixels).
//
// A seat of version 5 or later groups a gesture's events into frames: the axis source,
// then per axis a high-resolution step (axis_value120, version 8) or a count of notches
// (axis_discrete, versions 5 to 7), and the axis value, which is in surface pixels. A
// frame ends with `frame`, which gives the step:
// - a wheel with value120: value120 / 120, so a classic notch is 1 and a fine wheel's
//   step a fraction of it;
// - a wheel with discrete: that many notches; a wheel's frame without it (a
//   high-resolution step short of a notch) takes its value in the compositor's units
//   per notch, learnt from the frames with both;
// - a touchpad (finger), a continuous device, or a source not told: the value at 10
//   pixels a notch, the convention of compositors for one notch.
// A seat before version 5 sends no frames; each axis event is a step of its own then.
// Everything runs on the display thread.
class WaylandScroll {
public:
    struct Wheel {
        float dx = 0, dy = 0;
    };
    // wl_pointer's axis and axis_source values.
    static constexpr uint32 kVertical = 0, kHorizontal = 1;
    static constexpr uint32 kWheel = 0, kFinger = 1, kContinuous = 2, kWheelTilt = 3;
    static constexpr double kUnitsPerNotch = 10;

    // Each takes one event.
    void Source(uint32 source);
    void Axis(uint32 axis, double value);
    void Discrete(uint32 axis, int32 discrete);
    void Value120(uint32 axis, int32 value120);
    // The frame ended: its wheel step, or nothing when it scrolled nothing (a stop).
    std::optional<Wheel> Frame();
    // An axis event of a seat without frames, at once.
    static Wheel Unframed(uint32 axis, double value);

private:
    struct Pending {
        std::optional<double> value;
        std::optional<int32> discrete;
        std::optional<int32> value120;
    };
    float Notches(uint32 axis, const Pending& p);

    std::optional<uint32> fSource;
    Pending fAxes[2];
    double fWheelUnits[2] = {kUnitsPerNotch, kUnitsPerNotch};
};
