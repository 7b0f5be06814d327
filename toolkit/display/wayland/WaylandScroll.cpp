/*
 * Collects the axis events of one frame and reduces them to notches. The setters merely record, a
 * later event replacing an earlier one on the same axis; Frame computes and clears the record, but
 * the learnt units per notch outlast it.
 */
#include "toolkit/display/wayland/WaylandScroll.h"

#include <cmath>

void WaylandScroll::Source(uint32 source) {
    fSource = source;
}

void WaylandScroll::Axis(uint32 axis, double value) {
    if (axis <= kHorizontal)
        fAxes[axis].value = value;
}

void WaylandScroll::Discrete(uint32 axis, int32 discrete) {
    if (axis <= kHorizontal)
        fAxes[axis].discrete = discrete;
}

void WaylandScroll::Value120(uint32 axis, int32 value120) {
    if (axis <= kHorizontal)
        fAxes[axis].value120 = value120;
}

float WaylandScroll::Notches(uint32 axis, const Pending& p) {
    const bool wheel = fSource == kWheel || fSource == kWheelTilt;
    if (p.value120)
        return float(*p.value120 / 120.0);
    if (wheel && p.discrete) {
        // A value of 15 with 1 notch teaches 15 units; a later wheel frame with just a value of 5
        // then gives 5 / 15, a third of a notch. Zeros are kept out, as they would end in a
        // division by zero.
        if (p.value && *p.discrete != 0 && *p.value != 0)
            fWheelUnits[axis] = std::abs(*p.value / *p.discrete);
        return float(*p.discrete);
    }
    if (!p.value)
        return 0;
    return float(*p.value / (wheel ? fWheelUnits[axis] : kUnitsPerNotch));
}

std::optional<WaylandScroll::Wheel> WaylandScroll::Frame() {
    Wheel wheel;
    wheel.dx = Notches(kHorizontal, fAxes[kHorizontal]);
    wheel.dy = Notches(kVertical, fAxes[kVertical]);
    fSource.reset();
    fAxes[kVertical] = {};
    fAxes[kHorizontal] = {};
    if (wheel.dx == 0 && wheel.dy == 0)
        return std::nullopt;
    return wheel;
}

WaylandScroll::Wheel WaylandScroll::Unframed(uint32 axis, double value) {
    Wheel wheel;
    (axis == kVertical ? wheel.dy : wheel.dx) = float(value / kUnitsPerNotch);
    return wheel;
}
