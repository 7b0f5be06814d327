#include "toolkit/render/Painter.h"

#include "toolkit/render/PainterImpl.h"
#include "toolkit/render/TextEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Halves round upward whatever the sign: 2.5 gives 3 and -2.5 gives -2. Moving a coordinate by a
// whole number therefore moves its pixel by the same number, which rounding away from zero would
// not keep.
int Snap(float v) {
    return int(std::floor(v + 0.5f));
}

// How many 1-pixel rings in from a snapping frame's edge stack by whole lines: as many as
// the look's deepest border has (an outline, a default button's ring and a bevel).
constexpr int kStackedRings = 3;

// The device edge of logical edge x, within the frame whose edges are lo and hi (hi is
// its right + 1): the rings near either edge are `line` pixels each, counted from that
// edge's device pixel; further in the nearest device pixel, kept clear of the rings.
int Stacked(PixelScale s, int x, int lo, int hi) {
    const int plain = s.ToDevice(x);
    if (x < lo || x > hi)
        return plain;
    const int a = s.ToDevice(lo), b = s.ToDevice(hi), line = s.Whole();
    const int fromStart = x - lo, fromEnd = hi - x;
    int device;
    if (fromStart <= kStackedRings && fromStart <= fromEnd)
        device = a + fromStart * line;
    else if (fromEnd <= kStackedRings)
        device = b - fromEnd * line;
    else
        device = std::max(a + kStackedRings * line, std::min(plain, b - kStackedRings * line));
    return std::clamp(device, a, b);
}

} // namespace

int Painter::Impl::DeviceX(int x) const {
    if (!state.snapping || scale.IsWhole())
        return scale.ToDevice(x);
    return Stacked(scale, x, state.snapLeft, state.snapRight + 1);
}

int Painter::Impl::DeviceY(int y) const {
    if (!state.snapping || scale.IsWhole())
        return scale.ToDevice(y);
    return Stacked(scale, y, state.snapTop, state.snapBottom + 1);
}

void Painter::Impl::DeviceRectangle(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top)
        return;
    // The context is translated to the origin, in logical pixels; a division rather than
    // a product keeps whole scales exact.
    if (scale == 1) {
        cairo_rectangle(cr, left - state.originX, top - state.originY, right - left, bottom - top);
        return;
    }
    const double s = scale.Value();
    cairo_rectangle(cr, left / s - state.originX, top / s - state.originY, (right - left) / s,
                    (bottom - top) / s);
}

void Painter::Impl::LogicalRectangle(int l, int t, int r, int b) {
    DeviceRectangle(DeviceX(l), DeviceY(t), DeviceX(r + 1), DeviceY(b + 1));
}

void Painter::Impl::MoveToPixel(double x, double y) {
    if (!scale.IsWhole()) {
        const double s = scale.Value();
        cairo_user_to_device(cr, &x, &y);
        x = std::round(x * s) / s;
        y = std::round(y * s) / s;
        cairo_device_to_user(cr, &x, &y);
    }
    cairo_move_to(cr, x, y);
}

void Painter::Impl::Apply() {
    cairo_identity_matrix(cr);
    cairo_reset_clip(cr);
    // Clip edges on whole device pixels, in the logical units of the context.
    const double s = scale.Value();
    auto clipRectangle = [this, s](int l, int t, int r, int b) {
        const int left = scale.ToDevice(l), top = scale.ToDevice(t);
        cairo_rectangle(cr, left / s, top / s, (scale.ToDevice(r + 1) - left) / s,
                        (scale.ToDevice(b + 1) - top) / s);
    };
    if (ClipEmpty()) {
        cairo_rectangle(cr, 0, 0, 0, 0);
    } else if (state.partCount == 0) {
        clipRectangle(state.clipLeft, state.clipTop, state.clipRight, state.clipBottom);
    } else {
        bool any = false;
        for (int i = 0; i < state.partCount; ++i) {
            const PixelRect& p = state.parts[i];
            const int l = std::max(p.left, state.clipLeft), t = std::max(p.top, state.clipTop);
            const int r = std::min(p.right, state.clipRight);
            const int b = std::min(p.bottom, state.clipBottom);
            if (r >= l && b >= t) {
                clipRectangle(l, t, r, b);
                any = true;
            }
        }
        if (!any)
            cairo_rectangle(cr, 0, 0, 0, 0);
    }
    cairo_clip(cr);
    cairo_translate(cr, state.originX, state.originY);
}

void Painter::Impl::SetSource(rgb_color c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

Painter::Painter(Canvas& canvas) : fImpl(std::make_unique<Impl>()) {
    Impl& d = *fImpl;
    if (canvas.Width() > 0 && canvas.Height() > 0) {
        d.surface = cairo_image_surface_create_for_data(
            canvas.Data(), CAIRO_FORMAT_RGB24, canvas.Width(), canvas.Height(), canvas.Stride());
    } else {
        d.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 0, 0);
    }
    // Everything below is in logical pixels; Cairo turns them into the canvas's pixels,
    // so a 1-pixel line at scale 2 is 2 pixels wide and falls on whole pixels, and text
    // is rasterised at the canvas's resolution.
    d.scale = canvas.Scale();
    d.deviceToLogical = 1 / d.scale.Value();
    if (d.scale != 1)
        cairo_surface_set_device_scale(d.surface, d.scale.Value(), d.scale.Value());
    // A part of a larger picture is drawn in the picture's coordinates: a shift by whole
    // device pixels, which leaves every pixel as it comes out in the whole.
    if (canvas.OriginX() != 0 || canvas.OriginY() != 0)
        cairo_surface_set_device_offset(d.surface, -canvas.OriginX(), -canvas.OriginY());
    d.cr = cairo_create(d.surface);
    cairo_set_antialias(d.cr, CAIRO_ANTIALIAS_NONE);
    if (canvas.IsPart()) {
        // Every logical pixel with a device pixel on the part: its edges are inside the
        // whole, which goes on beyond them.
        d.state.clipLeft = d.scale.ToLogical(canvas.OriginX());
        d.state.clipTop = d.scale.ToLogical(canvas.OriginY());
        d.state.clipRight = d.scale.ToLogical(canvas.OriginX() + canvas.Width() - 1);
        d.state.clipBottom = d.scale.ToLogical(canvas.OriginY() + canvas.Height() - 1);
    } else {
        d.state.clipRight = canvas.LogicalWidth() - 1;
        d.state.clipBottom = canvas.LogicalHeight() - 1;
    }
    d.Apply();
}

Painter::~Painter() {
    // The context draws on the surface, so it goes first. The flush makes Cairo finish any pending
    // writes to the canvas's memory before the surface is released.
    cairo_destroy(fImpl->cr);
    cairo_surface_flush(fImpl->surface);
    cairo_surface_destroy(fImpl->surface);
}

void Painter::PushState() {
    fImpl->saved.push_back(fImpl->state);
}

void Painter::PopState() {
    if (fImpl->saved.empty())
        return;
    // Cairo's matrix and clip are not part of the saved state, so they are rebuilt from it after
    // the copy.
    fImpl->state = fImpl->saved.back();
    fImpl->saved.pop_back();
    fImpl->Apply();
}

// The clip stays where it is on the canvas, so in local coordinates it shifts the other way: with
// a clip of 0..99, an origin at x = 10 makes ClipRect() run from -10 to 89.
void Painter::SetOrigin(BPoint origin) {
    fImpl->state.originX = Snap(origin.x);
    fImpl->state.originY = Snap(origin.y);
    fImpl->Apply();
}

BPoint Painter::Origin() const {
    return BPoint(float(fImpl->state.originX), float(fImpl->state.originY));
}

void Painter::TranslateBy(BPoint delta) {
    SetOrigin(Origin() + delta);
}

void Painter::ClipToRect(BRect rect) {
    Impl::State& s = fImpl->state;
    // A right edge one less than the left makes the clip empty. No later narrowing can open it
    // again; only PopState can.
    if (!rect.IsValid()) {
        s.clipRight = s.clipLeft - 1;
    } else {
        s.clipLeft = std::max(s.clipLeft, Snap(rect.left) + s.originX);
        s.clipTop = std::max(s.clipTop, Snap(rect.top) + s.originY);
        s.clipRight = std::min(s.clipRight, Snap(rect.right) + s.originX);
        s.clipBottom = std::min(s.clipBottom, Snap(rect.bottom) + s.originY);
    }
    fImpl->Apply();
}

void Painter::ClipToRects(const BRect* rects, int count) {
    Impl::State& s = fImpl->state;
    const int previous = s.partCount;
    Impl::PixelRect previousParts[kMaxClipRects];
    // The earlier parts are copied because s.parts is overwritten while they are still being
    // compared.
    std::copy(s.parts, s.parts + previous, previousParts);
    int kept = 0;
    // These bounds hold no pixel. They stand when no rectangle survives, so the clip is then empty
    // rather than unlimited.
    int l = 0, t = 0, r = -1, b = -1;
    for (int i = 0; i < count && i < kMaxClipRects; ++i) {
        if (!rects[i].IsValid())
            continue;
        Impl::PixelRect part{Snap(rects[i].left) + s.originX, Snap(rects[i].top) + s.originY,
                             Snap(rects[i].right) + s.originX, Snap(rects[i].bottom) + s.originY};
        part.left = std::max(part.left, s.clipLeft);
        part.top = std::max(part.top, s.clipTop);
        part.right = std::min(part.right, s.clipRight);
        part.bottom = std::min(part.bottom, s.clipBottom);
        if (part.right < part.left || part.bottom < part.top)
            continue;
        // Within an earlier set of parts, only what lies in one of them stays; the
        // window sets parts once per view, so this is the rare case.
        if (previous > 0) {
            // One new part can give a piece for each earlier part: 0..29 against 0..9 and 20..29
            // gives both of those. Stopping at kMaxClipRects keeps previousParts large enough for
            // the next call.
            for (int j = 0; j < previous && kept < kMaxClipRects; ++j) {
                const Impl::PixelRect& q = previousParts[j];
                Impl::PixelRect both{std::max(part.left, q.left), std::max(part.top, q.top),
                                     std::min(part.right, q.right),
                                     std::min(part.bottom, q.bottom)};
                if (both.right >= both.left && both.bottom >= both.top)
                    s.parts[kept++] = both;
            }
        } else {
            s.parts[kept++] = part;
        }
    }
    for (int i = 0; i < kept; ++i) {
        const Impl::PixelRect& p = s.parts[i];
        if (i == 0) {
            l = p.left, t = p.top, r = p.right, b = p.bottom;
        } else {
            l = std::min(l, p.left), t = std::min(t, p.top);
            r = std::max(r, p.right), b = std::max(b, p.bottom);
        }
    }
    // The bounds are the box around the kept parts; ClipRect() and IsVisible() answer from them,
    // and Apply() cuts the parts to them.
    s.partCount = kept;
    s.clipLeft = l;
    s.clipTop = t;
    s.clipRight = r;
    s.clipBottom = b;
    fImpl->Apply();
}

BRect Painter::ClipRect() const {
    const Impl::State& s = fImpl->state;
    if (fImpl->ClipEmpty())
        return BRect();
    return BRect(float(s.clipLeft - s.originX), float(s.clipTop - s.originY),
                 float(s.clipRight - s.originX), float(s.clipBottom - s.originY));
}

// Tests the bounding rectangle alone, so a rectangle in a gap between parts counts as visible;
// Cairo's clip still keeps its pixels out.
bool Painter::IsVisible(BRect rect) const {
    return ClipRect().Intersects(rect);
}

void Painter::SetHighColor(rgb_color color) {
    fImpl->state.high = color;
}
void Painter::SetLowColor(rgb_color color) {
    fImpl->state.low = color;
}
rgb_color Painter::HighColor() const {
    return fImpl->state.high;
}
rgb_color Painter::LowColor() const {
    return fImpl->state.low;
}
void Painter::SetSmoothing(bool on) {
    fImpl->state.smoothing = on;
}
bool Painter::Smoothing() const {
    return fImpl->state.smoothing;
}
PixelScale Painter::Scale() const {
    return fImpl->scale;
}

Painter::FrameSnap::FrameSnap(Painter& painter, BRect frame) : fPainter(painter) {
    Impl::State& s = painter.fImpl->state;
    fWas = s.snapping;
    fLeft = s.snapLeft, fTop = s.snapTop, fRight = s.snapRight, fBottom = s.snapBottom;
    s.snapping = frame.IsValid();
    s.snapLeft = Snap(frame.left) + s.originX;
    s.snapTop = Snap(frame.top) + s.originY;
    s.snapRight = Snap(frame.right) + s.originX;
    s.snapBottom = Snap(frame.bottom) + s.originY;
}

Painter::FrameSnap::~FrameSnap() {
    Impl::State& s = fPainter.fImpl->state;
    s.snapping = fWas;
    s.snapLeft = fLeft, s.snapTop = fTop, s.snapRight = fRight, s.snapBottom = fBottom;
}

void Painter::FillRect(BRect rect) {
    FillRect(rect, fImpl->state.high);
}

void Painter::FillRect(BRect rect, rgb_color color) {
    if (!rect.IsValid() || fImpl->ClipEmpty())
        return;
    int l = Snap(rect.left), t = Snap(rect.top), r = Snap(rect.right), b = Snap(rect.bottom);
    if (r < l || b < t)
        return;
    cairo_t* cr = fImpl->cr;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // At scale 1 the logical pixels are the canvas's; a full repaint makes thousands of
    // these calls, so that case goes straight to Cairo.
    if (fImpl->scale == 1) {
        cairo_rectangle(cr, l, t, r - l + 1, b - t + 1);
    } else {
        const int ox = fImpl->state.originX, oy = fImpl->state.originY;
        fImpl->LogicalRectangle(l + ox, t + oy, r + ox, b + oy);
    }
    fImpl->SetSource(color);
    cairo_fill(cr);
}

void Painter::StrokeRect(BRect rect) {
    StrokeRect(rect, fImpl->state.high);
}

void Painter::StrokeRect(BRect rect, rgb_color color) {
    if (!rect.IsValid() || fImpl->ClipEmpty())
        return;
    int l = Snap(rect.left), t = Snap(rect.top), r = Snap(rect.right), b = Snap(rect.bottom);
    if (r < l || b < t)
        return;
    cairo_t* cr = fImpl->cr;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    fImpl->SetSource(color);
    // Four rectangles that do not overlap, so a translucent colour covers each pixel once.
    // At scale 1 (most of a full repaint's calls) they go straight to Cairo.
    if (fImpl->scale == 1) {
        cairo_rectangle(cr, l, t, r - l + 1, 1);
        if (b > t)
            cairo_rectangle(cr, l, b, r - l + 1, 1);
        if (b - t > 1) {
            cairo_rectangle(cr, l, t + 1, 1, b - t - 1);
            if (r > l)
                cairo_rectangle(cr, r, t + 1, 1, b - t - 1);
        }
        cairo_fill(cr);
        return;
    }
    Impl& d = *fImpl;
    l += d.state.originX, r += d.state.originX, t += d.state.originY, b += d.state.originY;
    // Each side a line wide, the far ones reaching to the far edge.
    const int line = d.scale.Whole();
    const int left = d.DeviceX(l), right = d.DeviceX(r + 1);
    const int top = d.DeviceY(t), bottom = d.DeviceY(b + 1);
    const int topEnd = std::min(std::max(d.DeviceY(t + 1), top + line), bottom);
    const int bottomStart =
        b > t ? std::max(std::min(d.DeviceY(b), bottom - line), topEnd) : bottom;
    const int leftEnd = std::min(std::max(d.DeviceX(l + 1), left + line), right);
    const int rightStart = r > l ? std::max(std::min(d.DeviceX(r), right - line), leftEnd) : right;
    d.DeviceRectangle(left, top, right, topEnd);
    d.DeviceRectangle(left, bottomStart, right, bottom);
    d.DeviceRectangle(left, topEnd, leftEnd, bottomStart);
    d.DeviceRectangle(rightStart, topEnd, right, bottomStart);
    cairo_fill(cr);
}

void Painter::StrokeLine(BPoint from, BPoint to) {
    StrokeLine(from, to, fImpl->state.high);
}

void Painter::StrokeLine(BPoint from, BPoint to, rgb_color color) {
    if (fImpl->ClipEmpty())
        return;
    int x0 = Snap(from.x), y0 = Snap(from.y), x1 = Snap(to.x), y1 = Snap(to.y);
    // A slanted line is drawn pixel by pixel, so one wholly outside the clip would still
    // cost a path element per pixel; views redraw often with a small clip.
    if (!IsVisible(BRect(float(std::min(x0, x1)), float(std::min(y0, y1)), float(std::max(x0, x1)),
                         float(std::max(y0, y1)))))
        return;
    cairo_t* cr = fImpl->cr;
    Impl& d = *fImpl;
    fImpl->SetSource(color);
    // The pixels of logical pixel (x, y) (local), at least a line wide each way.
    auto dot = [&d](int x, int y, bool alongX, bool alongY) {
        const int line = d.scale.Whole();
        x += d.state.originX, y += d.state.originY;
        const int left = d.DeviceX(x), top = d.DeviceY(y);
        const int right = alongX ? d.DeviceX(x + 1) : std::max(d.DeviceX(x + 1), left + line);
        const int bottom = alongY ? d.DeviceY(y + 1) : std::max(d.DeviceY(y + 1), top + line);
        return std::array<int, 4>{left, top, right, bottom};
    };
    if ((x0 == x1 || y0 == y1) && d.scale == 1) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_rectangle(cr, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1,
                        std::abs(y1 - y0) + 1);
        cairo_fill(cr);
        return;
    }
    if (x0 == x1 || y0 == y1) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        // Exact along the line, a line wide across it.
        const bool alongX = x0 != x1, alongY = y0 != y1;
        const auto from = dot(std::min(x0, x1), std::min(y0, y1), alongX, alongY);
        const auto to = dot(std::max(x0, x1), std::max(y0, y1), alongX, alongY);
        d.DeviceRectangle(from[0], from[1], to[2], to[3]);
        cairo_fill(cr);
        return;
    }
    if (fImpl->state.smoothing) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_line_width(cr, d.scale.Whole() * d.deviceToLogical);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
        cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
        cairo_stroke(cr);
        return;
    }
    // Bresenham's pixels: the same on every machine, ends included.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        const auto pixel = dot(x0, y0, false, false);
        d.DeviceRectangle(pixel[0], pixel[1], pixel[2], pixel[3]);
        if (x0 == x1 && y0 == y1)
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    cairo_fill(cr);
}

namespace {

// An ellipse inscribed in the pixels of l..r × t..b; `inset` pulls it in (for strokes).
void EllipsePath(cairo_t* cr, int l, int t, int r, int b, double inset) {
    // The + 1 takes in the last pixel: 0..9 gives centre 5 and radius 5.
    double cx = (l + r + 1) / 2.0, cy = (t + b + 1) / 2.0;
    double rx = (r - l + 1) / 2.0 - inset, ry = (b - t + 1) / 2.0 - inset;
    // Scaling by zero would put the Cairo context in an error state, after which it draws nothing
    // more. Without a path the caller's fill or stroke does nothing.
    if (rx <= 0 || ry <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The path survives the restore but the scale does not, so a stroke afterwards has an even
    // width instead of one stretched with the ellipse.
    cairo_restore(cr);
}

} // namespace

void Painter::FillEllipse(BRect rect) {
    FillEllipse(rect, fImpl->state.high);
}

void Painter::FillEllipse(BRect rect, rgb_color color) {
    if (!rect.IsValid() || fImpl->ClipEmpty())
        return;
    cairo_t* cr = fImpl->cr;
    cairo_set_antialias(cr,
                        fImpl->state.smoothing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    EllipsePath(cr, Snap(rect.left), Snap(rect.top), Snap(rect.right), Snap(rect.bottom), 0);
    fImpl->SetSource(color);
    cairo_fill(cr);
}

void Painter::StrokeEllipse(BRect rect) {
    StrokeEllipse(rect, fImpl->state.high);
}

void Painter::StrokeEllipse(BRect rect, rgb_color color) {
    if (!rect.IsValid() || fImpl->ClipEmpty())
        return;
    cairo_t* cr = fImpl->cr;
    cairo_set_antialias(cr,
                        fImpl->state.smoothing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // Half a pixel of inset keeps a stroke of width 1 inside the rectangle: for 0..9 the path has
    // radius 4.5 and the stroke covers 4 to 5.
    EllipsePath(cr, Snap(rect.left), Snap(rect.top), Snap(rect.right), Snap(rect.bottom), 0.5);
    cairo_set_line_width(cr, 1);
    fImpl->SetSource(color);
    cairo_stroke(cr);
}

void Painter::FillRoundRect(BRect rect, float radius) {
    FillRoundRect(rect, radius, fImpl->state.high);
}

void Painter::FillRoundRect(BRect rect, float radius, rgb_color color) {
    if (!rect.IsValid() || fImpl->ClipEmpty())
        return;
    // Here right and bottom are the outer edges, one past the last pixel, so the arcs can use them
    // directly.
    int l = Snap(rect.left), t = Snap(rect.top), r = Snap(rect.right) + 1,
        b = Snap(rect.bottom) + 1;
    // At half the shorter side the corners meet, so the radius stops there: a 10 by 4 rectangle
    // with radius 5 gets 2. A negative radius becomes 0, which gives square corners.
    double rad = std::clamp(double(radius), 0.0, std::min(r - l, b - t) / 2.0);
    cairo_t* cr = fImpl->cr;
    cairo_set_antialias(cr,
                        fImpl->state.smoothing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_new_sub_path(cr);
    // The arcs go clockwise from the top right corner. Cairo joins each to the end of the one
    // before, which draws the right, bottom and left sides; closing the path adds the top.
    cairo_arc(cr, r - rad, t + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, r - rad, b - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, l + rad, b - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, l + rad, t + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    fImpl->SetSource(color);
    cairo_fill(cr);
}

void Painter::FillPolygon(const BPoint* points, int count) {
    FillPolygon(points, count, fImpl->state.high);
}

void Painter::FillPolygon(const BPoint* points, int count, rgb_color color) {
    if (!points || count < 1 || fImpl->ClipEmpty())
        return;
    cairo_t* cr = fImpl->cr;
    fImpl->SetSource(color);
    cairo_set_antialias(cr,
                        fImpl->state.smoothing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // The path runs through pixel centres; its stroke adds the edge pixels, so a
    // polygon covers the pixels its points name.
    for (int i = 0; i < count; ++i)
        cairo_line_to(cr, Snap(points[i].x) + 0.5, Snap(points[i].y) + 0.5);
    cairo_close_path(cr);
    // The fill keeps the path because the stroke needs it again. For corners (0, 0) and (9, 9) the
    // path spans 0.5 to 9.5, and the stroke widens it to 0..10, which is 10 pixels each way.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
}

void Painter::StrokePolygon(const BPoint* points, int count, bool closed, rgb_color color) {
    if (!points || count < 1 || fImpl->ClipEmpty())
        return;
    for (int i = 0; i + 1 < count; ++i)
        StrokeLine(points[i], points[i + 1], color);
    // With two points the closing line would only repeat the first one. A single point has no
    // segment and is drawn below as a line of one pixel.
    if (closed && count > 2)
        StrokeLine(points[count - 1], points[0], color);
    if (count == 1)
        StrokeLine(points[0], points[0], color);
}

void Painter::DrawString(std::string_view utf8, BPoint baseline, const FontChoice& font) {
    DrawString(utf8, baseline, font, fImpl->state.high);
}

// Texts up to this many bytes have their widths and layouts remembered by the engine.
constexpr size_t kShortText = 64;

void Painter::DrawString(std::string_view utf8, BPoint baseline, const FontChoice& font,
                         rgb_color color) {
    if (utf8.empty() || fImpl->ClipEmpty() || color.alpha == 0)
        return;
    std::string text = TextEngine::Sanitize(utf8);
    TextEngine& engine = TextEngine::Default();
    std::lock_guard lock(engine.Mutex());
    // A label wholly outside the clip is left out; its width is remembered, so this
    // costs no shaping. The margin covers ink that reaches past the line box (accents,
    // overhanging letters).
    if (text.size() <= kShortText) {
        float ascent = 0, descent = 0;
        engine.LineHeights(font, &ascent, &descent);
        const float margin = 2 + font.size / 2;
        const BRect extent(baseline.x - margin, baseline.y - ascent - margin,
                           baseline.x + engine.Advance(font, text) + margin,
                           baseline.y + descent + margin);
        if (!IsVisible(extent))
            return;
    }
    PangoLayout* layout = engine.LineLayout(font, text);
    cairo_t* cr = fImpl->cr;
    fImpl->SetSource(color);
    const Impl& d = *fImpl;
    if (d.scale.IsWhole()) {
        int top = Snap(baseline.y) - pango_layout_get_baseline(layout) / PANGO_SCALE;
        cairo_move_to(cr, Snap(baseline.x), top);
    } else {
        // The line starts and sits on whole device pixels, where the look's edges are.
        const int ox = d.state.originX, oy = d.state.originY;
        const double s = d.scale.Value();
        cairo_move_to(cr, d.DeviceX(Snap(baseline.x) + ox) / s - ox,
                      d.DeviceY(Snap(baseline.y) + oy) / s - oy -
                          double(pango_layout_get_baseline(layout)) / PANGO_SCALE);
    }
    pango_cairo_show_layout(cr, layout);
    cairo_new_path(cr);
}

void Painter::DrawString(std::string_view utf8, BPoint baseline, const FontChoice& font,
                         rgb_color color, BRect clip) {
    // The push and pop confine the extra clip to this one string.
    PushState();
    ClipToRect(clip);
    DrawString(utf8, baseline, font, color);
    PopState();
}
