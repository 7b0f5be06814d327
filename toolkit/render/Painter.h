#pragma once

#include "toolkit/render/Canvas.h"
#include "toolkit/render/FontChoice.h"
#include "toolkit/support/BPoint.h"
#include "toolkit/support/BRect.h"
#include "toolkit/support/rgb_color.h"

#include <memory>
#include <string_view>

// Draws on a Canvas in the platform's geometry: float coordinates, y down, whole pixels.
// A point (x, y) names the pixel whose top-left corner it is, and a BRect covers its
// pixels from left to right and top to bottom inclusive: FillRect(BRect(0, 0, 9, 9))
// fills 10 × 10 pixels, StrokeRect on the same rectangle colours its outermost ring, and
// StrokeLine(BPoint(0, 5), BPoint(9, 5)) colours x = 0..9 of row 5. Coordinates are
// rounded to whole pixels, and rectangles and lines are never anti-aliased. Text is.
//
// Every call is in the current coordinates: the origin is where local (0, 0) lies on the
// canvas, and nothing is drawn outside the clip rectangle. PushState/PopState save and
// restore origin, clip, colours and smoothing, so a window can draw a view in the view's
// own coordinates, clipped to its visible part, and hand the painter to the next view.
//
// Coordinates are logical pixels: on a canvas of scale N each covers N × N of its pixels,
// lines and rectangles stay exact at that resolution, and text is drawn at it, while every
// measure (FontMetrics, TextLayout) stays what it is at scale 1. At a fractional scale
// every edge still lies on a whole pixel of the canvas (logical pixel x covers the pixels
// from Scale().ToDevice(x) on), so nothing is blended across two pixels, and a 1-pixel line
// is Scale().Whole() pixels wide. A FrameSnap stacks such lines from the edges of a frame.
//
// The Canvas must keep its size while a Painter draws on it. A Painter is used by one
// thread at a time; several painters on different canvases may draw at once.
class Painter {
public:
    explicit Painter(Canvas& canvas);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // State.
    void PushState();
    void PopState(); // a pop without a push does nothing
    // Absolute: `origin` is in the canvas's logical pixels. Fractions are rounded.
    void SetOrigin(BPoint origin);
    BPoint Origin() const;
    void TranslateBy(BPoint delta);
    // Narrows the clip to `rect` (local coordinates, inclusive); it never widens it.
    void ClipToRect(BRect rect);
    // Narrows the clip to the union of up to kMaxClipRects rectangles that do not
    // overlap (local coordinates, inclusive); further ones are ignored. ClipRect is then
    // their bounding rectangle.
    static constexpr int kMaxClipRects = 16;
    void ClipToRects(const BRect* rects, int count);
    // The clip in local coordinates; invalid when nothing can be drawn.
    BRect ClipRect() const;
    bool IsVisible(BRect rect) const;

    void SetHighColor(rgb_color color);
    void SetLowColor(rgb_color color);
    rgb_color HighColor() const;
    rgb_color LowColor() const;
    // Anti-aliasing of ellipses, polygons and slanted lines; off by default. Axis-aligned
    // lines and rectangles stay exact either way.
    void SetSmoothing(bool on);
    bool Smoothing() const;
    PixelScale Scale() const;

    // While one lives, the lines and edges within a few pixels of the edges of `frame`
    // (local coordinates, inclusive) stack from its edges by whole lines: the outermost
    // ring is the first Scale().Whole() canvas pixels inside the frame's edge, the next
    // ring the next as many, and so on, so that a bevel of several 1-pixel rings looks
    // alike on every side at any scale. Further in, coordinates map as everywhere. It
    // changes nothing at a whole scale.
    class FrameSnap {
    public:
        FrameSnap(Painter& painter, BRect frame);
        ~FrameSnap();
        FrameSnap(const FrameSnap&) = delete;
        FrameSnap& operator=(const FrameSnap&) = delete;

    private:
        Painter& fPainter;
        bool fWas;
        int fLeft, fTop, fRight, fBottom;
    };

    // Shapes, in the high colour unless a colour is given.
    void FillRect(BRect rect);
    void FillRect(BRect rect, rgb_color color);
    void StrokeRect(BRect rect);
    void StrokeRect(BRect rect, rgb_color color);
    void StrokeLine(BPoint from, BPoint to);
    void StrokeLine(BPoint from, BPoint to, rgb_color color);
    void FillEllipse(BRect rect);
    void FillEllipse(BRect rect, rgb_color color);
    void StrokeEllipse(BRect rect);
    void StrokeEllipse(BRect rect, rgb_color color);
    // Corners are rounded with `radius` pixels.
    void FillRoundRect(BRect rect, float radius);
    void FillRoundRect(BRect rect, float radius, rgb_color color);
    // The points name pixels; the filled shape includes its edges.
    void FillPolygon(const BPoint* points, int count);
    void FillPolygon(const BPoint* points, int count, rgb_color color);
    void StrokePolygon(const BPoint* points, int count, bool closed, rgb_color color);

    // Draws one line of UTF-8 text with its baseline at `baseline.y`: letters without a
    // descender end on row baseline.y - 1, descenders start on row baseline.y. The text
    // starts at baseline.x; its advance is FontMetrics::StringWidth. Line feeds are not
    // obeyed (TextLayout lays out several lines).
    void DrawString(std::string_view utf8, BPoint baseline, const FontChoice& font);
    void DrawString(std::string_view utf8, BPoint baseline, const FontChoice& font,
                    rgb_color color);
    // The same, clipped to `clip` as well.
    void DrawString(std::string_view utf8, BPoint baseline, const FontChoice& font, rgb_color color,
                    BRect clip);

    struct Impl;

private:
    friend class TextLayout;
    std::unique_ptr<Impl> fImpl;
};
