#pragma once

#include "toolkit/support/BPoint.h"

#include <algorithm>

// A rectangle (left, top, right, bottom) in float pixel coordinates. It covers the
// pixels from left to right and from top to bottom inclusive, so Width() is
// right - left and the rectangle spans Width() + 1 pixels. A rectangle whose right
// is less than its left (or bottom less than top) is invalid and covers nothing.
class BRect {
public:
    float left = 0;
    float top = 0;
    float right = -1;
    float bottom = -1;

    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    constexpr void Set(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr int IntegerWidth() const { return int(right - left); }
    constexpr int IntegerHeight() const { return int(bottom - top); }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }

    constexpr BPoint LeftTop() const { return {left, top}; }
    constexpr BPoint RightBottom() const { return {right, bottom}; }
    constexpr BPoint LeftBottom() const { return {left, bottom}; }
    constexpr BPoint RightTop() const { return {right, top}; }

    constexpr bool Contains(BPoint p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    constexpr bool Contains(const BRect& r) const {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    constexpr bool Intersects(const BRect& r) const {
        return IsValid() && r.IsValid() && std::max(left, r.left) <= std::min(right, r.right) &&
               std::max(top, r.top) <= std::min(bottom, r.bottom);
    }

    constexpr BRect& OffsetBy(float dx, float dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    constexpr BRect& OffsetBy(BPoint d) { return OffsetBy(d.x, d.y); }
    constexpr BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
    constexpr BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
    constexpr BRect OffsetByCopy(float dx, float dy) const { return BRect(*this).OffsetBy(dx, dy); }
    constexpr BRect OffsetByCopy(BPoint d) const { return BRect(*this).OffsetBy(d); }
    constexpr BRect OffsetToCopy(float x, float y) const { return BRect(*this).OffsetTo(x, y); }
    constexpr BRect OffsetToCopy(BPoint p) const { return BRect(*this).OffsetTo(p); }

    constexpr BRect& InsetBy(float dx, float dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    constexpr BRect InsetByCopy(float dx, float dy) const { return BRect(*this).InsetBy(dx, dy); }

    // The common part of two rectangles; invalid when they do not meet.
    constexpr BRect IntersectionWith(const BRect& r) const {
        return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                     std::min(bottom, r.bottom));
    }
    constexpr BRect operator&(const BRect& r) const { return IntersectionWith(r); }

    // The smallest rectangle holding both; an invalid operand counts as empty.
    constexpr BRect UnionWith(const BRect& r) const {
        if (!IsValid())
            return r;
        if (!r.IsValid())
            return *this;
        return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
                     std::max(bottom, r.bottom));
    }
    constexpr BRect operator|(const BRect& r) const { return UnionWith(r); }

    constexpr bool operator==(const BRect& r) const = default;
};
