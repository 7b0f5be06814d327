/*
 * A plain pair of floats with vector arithmetic, usable in constant expressions; the compound
 * operators change the point and return it for chaining.
 */
#pragma once

// A point in float pixel coordinates, y pointing down.
class BPoint {
public:
    float x = 0;
    float y = 0;

    constexpr BPoint() = default;
    constexpr BPoint(float px, float py) : x(px), y(py) {}

    constexpr void Set(float px, float py) {
        x = px;
        y = py;
    }

    constexpr BPoint operator+(const BPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr BPoint operator-(const BPoint& o) const { return {x - o.x, y - o.y}; }
    constexpr BPoint& operator+=(const BPoint& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr BPoint& operator-=(const BPoint& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Compares both floats exactly, without tolerance, so a NaN coordinate makes a point unequal
    // even to itself.
    constexpr bool operator==(const BPoint& o) const = default;
};

constexpr BPoint B_ORIGIN(0, 0);
