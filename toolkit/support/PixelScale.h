#pragma once

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>

// Device pixels per logical pixel, in steps of 1/120 (what compositors announce for
// fractional scales: 1.25 is 150 units, 1.5 is 180). Whole numbers convert implicitly.
//
// Logical pixel x covers the device pixels from ToDevice(x) up to ToDevice(x + 1) - 1, so
// that neighbouring logical pixels tile the device pixels without a gap or an overlap and
// every edge lies on a whole device pixel. At a whole scale n that is n·x to n·x + n - 1.
class PixelScale {
public:
    static constexpr int kUnitsPerPixel = 120;

    constexpr PixelScale() = default;
    constexpr PixelScale(int whole) : fUnits(std::max(whole, 1) * kUnitsPerPixel) {}

    // `units` 120ths of a device pixel per logical pixel; at least 1.
    static constexpr PixelScale FromUnits(int units) {
        PixelScale scale;
        scale.fUnits = std::max(units, 1);
        return scale;
    }
    // The scale nearest to `value`, within lowest..highest; `lowest` when value is not
    // a number.
    static PixelScale Nearest(double value, PixelScale lowest, PixelScale highest) {
        if (!(value == value))
            return lowest;
        const double clamped = std::clamp(value, lowest.Value(), highest.Value());
        return FromUnits(int(std::lround(clamped * kUnitsPerPixel)));
    }

    constexpr int Units() const { return fUnits; }
    constexpr double Value() const { return double(fUnits) / kUnitsPerPixel; }
    constexpr bool IsWhole() const { return fUnits % kUnitsPerPixel == 0; }
    // The nearest whole scale, halves rounded up, at least 1: how many device pixels wide
    // a 1-pixel line is drawn.
    constexpr int Whole() const {
        return std::max(1, (fUnits + kUnitsPerPixel / 2) / kUnitsPerPixel);
    }
    constexpr PixelScale Clamped(PixelScale lowest, PixelScale highest) const {
        return FromUnits(std::clamp(fUnits, lowest.fUnits, highest.fUnits));
    }

    // The device edge where logical edge `logical` lies: logical × scale, rounded to the
    // nearest whole device pixel (halves up).
    constexpr int ToDevice(int logical) const {
        if (fUnits == kUnitsPerPixel)
            return logical;
        return int(FloorDiv(int64_t(logical) * fUnits + kUnitsPerPixel / 2, kUnitsPerPixel));
    }
    // The logical pixel that device pixel `device` belongs to: the x with
    // ToDevice(x) <= device < ToDevice(x + 1).
    constexpr int ToLogical(int device) const {
        return int(CeilDiv((2 * int64_t(device) + 1) * (kUnitsPerPixel / 2), fUnits)) - 1;
    }

    constexpr auto operator<=>(const PixelScale&) const = default;

private:
    static constexpr int64_t FloorDiv(int64_t a, int64_t b) {
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    }
    static constexpr int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

    int fUnits = kUnitsPerPixel;
};
