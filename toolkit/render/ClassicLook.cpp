/*
 * Draws buttons, fields, boxes, tabs, scroll bars and alert icons through a Painter, and computes
 * the frames and text positions that go with them. Colours and many of the sizes come from one
 * LookTable; what varies arrives in a state argument, and nothing is remembered between calls.
 * Drawing and hit testing share the same geometry functions, such as TabFrames, Geometry and
 * Thumb, so a click finds the part that was drawn there. Rectangle edges are inclusive: left 0 and
 * right 9 cover 10 pixels, hence the many +1 and -1 terms.
 */
#include "toolkit/render/ClassicLook.h"

#include "toolkit/render/FontMetrics.h"
#include "toolkit/render/Painter.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const LookTable& T() {
    return LookTable::Classic();
}

float LineBoxHeight(const FontChoice& font) {
    FontMetrics::Heights h = FontMetrics::HeightsOf(font);
    return h.ascent + h.descent;
}

// A 1-pixel bevel on the rectangle's edge: `lit` on top and left, `shaded` on bottom and
// right (which take the two far corners).
void Bevel(Painter& p, BRect r, rgb_color lit, rgb_color shaded) {
    if (!r.IsValid())
        return;
    // The lit lines stop one pixel early: on a rectangle from 0 to 9 they run from 0 to 8, and the
    // shaded ones from 0 to 9.
    p.StrokeLine(BPoint(r.left, r.top), BPoint(r.right - 1, r.top), lit);
    p.StrokeLine(BPoint(r.left, r.top), BPoint(r.left, r.bottom - 1), lit);
    p.StrokeLine(BPoint(r.left, r.bottom), BPoint(r.right, r.bottom), shaded);
    p.StrokeLine(BPoint(r.right, r.top), BPoint(r.right, r.bottom), shaded);
}

} // namespace

// A weighted mean in whole numbers from 0 to 255. The weights add up to 1000, so white gives 255,
// while pure red gives 76245 / 1000 = 76.
int ClassicLook::Luminance(rgb_color c) {
    return (299 * c.red + 587 * c.green + 114 * c.blue) / 1000;
}

// Panels.

void ClassicLook::DrawPanel(Painter& painter, BRect frame) {
    DrawPanel(painter, frame, T().panel);
}

void ClassicLook::DrawPanel(Painter& painter, BRect frame, rgb_color color) {
    painter.FillRect(frame, color);
}

void ClassicLook::DrawFocusMark(Painter& painter, BRect frame) {
    if (frame.IsValid())
        painter.StrokeRect(frame, T().navigation);
}

// Buttons.

bool ClassicLook::UsesTonedFace(rgb_color labelColor) {
    return Luminance(labelColor) >= T().lightLabelLuminance;
}

// Centres the label's line box in the frame and rounds the offset down. In a frame 100 wide and 25
// high, a label 40 wide with ascent 12 and descent 3 starts 30 from the left, with its baseline at
// 5 + 12 = 17 from the top. A label wider than the frame gets a negative offset and starts left of
// it.
BPoint ClassicLook::ButtonLabelBaseline(BRect frame, std::string_view label,
                                        const FontChoice& font) {
    FontMetrics::Heights h = FontMetrics::HeightsOf(font);
    float width = FontMetrics::StringWidth(font, label);
    float x = frame.left + std::floor((frame.Width() + 1 - width) / 2);
    float y = frame.top + std::floor((frame.Height() + 1 - (h.ascent + h.descent)) / 2) + h.ascent;
    return BPoint(x, y);
}

float ClassicLook::ButtonPreferredWidth(std::string_view label, const FontChoice& font) {
    // A label 30.2 wide gives 31 + 24 = 55 and is raised to 60; one 50 wide gives 74.
    return std::max(std::ceil(FontMetrics::StringWidth(font, label)) + 24, 60.0f);
}

float ClassicLook::ButtonPreferredHeight(const FontChoice& font) {
    return LineBoxHeight(font) + 11;
}

// Works from the outside in: outline, an optional second outline, face, bevel and then the label.
// `r` shrinks with each ring, while the label is placed by the full frame, so a default button's
// label sits where an ordinary one's does.
void ClassicLook::DrawButton(Painter& painter, BRect frame, const ButtonState& state) {
    if (!frame.IsValid())
        return;
    const LookTable& t = T();
    // The label's colour selects a whole set of face, edge and disabled-text colours, so that they
    // change together.
    const bool toned = UsesTonedFace(state.labelColor);
    rgb_color face = state.pressed ? (toned ? t.tonedPressedFace : t.buttonPressedFace)
                                   : (toned ? t.tonedFace : t.buttonFace);
    rgb_color lit = toned ? t.tonedLight : t.shine;
    rgb_color shaded = toned ? t.tonedShadow : t.shadow;

    const Painter::FrameSnap snap(painter, frame);
    BRect r = frame;
    painter.StrokeRect(r, t.outline);
    // Soft corners: the outline's corner pixels show what lies behind the button.
    if (r.Width() >= 2 && r.Height() >= 2) {
        // Needs at least 3 pixels each way, so that some outline remains between the corners.
        painter.FillRect(BRect(r.left, r.top, r.left, r.top), state.background);
        painter.FillRect(BRect(r.right, r.top, r.right, r.top), state.background);
        painter.FillRect(BRect(r.left, r.bottom, r.left, r.bottom), state.background);
        painter.FillRect(BRect(r.right, r.bottom, r.right, r.bottom), state.background);
    }
    r.InsetBy(1, 1);
    if (state.isDefault) {
        painter.StrokeRect(r, t.outline);
        r.InsetBy(1, 1);
    }
    // Filled before the bevel, which is drawn over the outermost pixels of the face.
    painter.FillRect(r, face);
    // A disabled button has its shaded edge in the face colour, leaving just the lit one visible;
    // a pressed button swaps the two edges.
    if (!state.enabled)
        Bevel(painter, r, lit, face);
    else if (state.pressed)
        Bevel(painter, r, shaded, lit);
    else
        Bevel(painter, r, lit, shaded);

    if (state.label.empty())
        return;
    BPoint baseline = ButtonLabelBaseline(frame, state.label, state.font);
    // The label moves one pixel right and down with the press, and the focus line below follows
    // because it is placed from the same baseline.
    if (state.pressed)
        baseline += BPoint(1, 1);
    rgb_color color =
        state.enabled ? state.labelColor : (toned ? t.tonedDisabledText : t.disabledText);
    painter.PushState();
    // Keeps a long label off the bevel: with a frame from 0 to 59 the text may cover 2 to 57, or 3
    // to 56 on a default button.
    painter.ClipToRect(r.InsetByCopy(1, 1));
    painter.DrawString(state.label, baseline, state.font, color);
    // The focus mark is a line two below the baseline, as wide as the label and cut by the same
    // clip.
    if (state.focused) {
        float width = FontMetrics::StringWidth(state.font, state.label);
        float y = baseline.y + 2;
        painter.StrokeLine(BPoint(baseline.x, y), BPoint(baseline.x + width - 1, y), t.navigation);
    }
    painter.PopState();
}

// Entry fields.

void ClassicLook::DrawTextField(Painter& painter, BRect frame, const TextFieldState& state) {
    // Two one-pixel rings around a filled middle. The outer ring is shaded on top and left, the
    // reverse of a raised edge, which makes the field look sunken.
    if (!frame.IsValid())
        return;
    const LookTable& t = T();
    const Painter::FrameSnap snap(painter, frame);
    BRect r = frame;
    Bevel(painter, r, t.shadow, t.shine);
    r.InsetBy(1, 1);
    // Focus replaces the inner ring without changing its thickness, so the filled area stays the
    // same; a disabled field does not show focus.
    if (state.focused && state.enabled)
        painter.StrokeRect(r, t.navigation);
    else
        Bevel(painter, r, state.enabled ? t.darkShadow : t.shadow, t.light);
    r.InsetBy(1, 1);
    painter.FillRect(r, state.enabled ? t.entryBackground : t.entryDisabledBackground);
}

BRect ClassicLook::TextFieldInterior(BRect frame) {
    return frame.InsetByCopy(T().entryFrame, T().entryFrame);
}

BRect ClassicLook::TextFieldTextRect(BRect frame) {
    return TextFieldInterior(frame).InsetByCopy(T().entryTextInset, 0);
}

// Boxes.

BRect ClassicLook::BoxBorderFrame(BRect bounds, const BoxState& state) {
    // The border's top is lowered by half the label's line box, so that the line runs through the
    // middle of the label. A box of height 15 lowers it by 7.
    BRect r = bounds;
    if (!state.label.empty())
        r.top += std::floor(LineBoxHeight(state.font) / 2);
    return r;
}

BPoint ClassicLook::BoxLabelBaseline(BRect bounds, const BoxState& state) {
    return BPoint(bounds.left + T().boxLabelIndent,
                  bounds.top + FontMetrics::HeightsOf(state.font).ascent);
}

// The inside starts below both the border and the label. With bounds from 0, a fancy border and a
// label 15 high, the border leaves 7 + 2 = 9 but the label needs 16, so the top is 16; without a
// label it is 2.
BRect ClassicLook::BoxInterior(BRect bounds, const BoxState& state) {
    BRect r = BoxBorderFrame(bounds, state);
    float inset = state.border == B_FANCY_BORDER ? 2 : state.border == B_PLAIN_BORDER ? 1 : 0;
    r.InsetBy(inset, inset);
    if (!state.label.empty())
        r.top = std::max(r.top, bounds.top + LineBoxHeight(state.font) + 1);
    return r;
}

void ClassicLook::DrawBox(Painter& painter, BRect bounds, const BoxState& state) {
    if (!bounds.IsValid())
        return;
    const LookTable& t = T();
    BRect r = BoxBorderFrame(bounds, state);
    const Painter::FrameSnap snap(painter, r);
    const bool hasLabel = !state.label.empty();
    // Without a label the gap lies just past the right edge, so `top` draws its line in one piece.
    float gapLeft = r.right + 1, gapRight = r.right + 1;
    if (hasLabel) {
        float width = FontMetrics::StringWidth(state.font, state.label);
        // With an indent of 10, a gap of 4 and a label 30.5 wide, the gap covers 6 to 44 from the
        // left: one piece of the line ends at 5 and the other starts at 45.
        gapLeft = bounds.left + t.boxLabelIndent - t.boxLabelGap;
        gapRight = bounds.left + t.boxLabelIndent + std::ceil(width) + t.boxLabelGap - 1;
    }
    // A top line from x0 to x1 with the label's gap left out.
    auto top = [&](float y, float x0, float x1, rgb_color c) {
        // Either piece may be missing: a long label can push the gap past the right end, and then
        // just the left piece is drawn.
        if (x0 < gapLeft)
            painter.StrokeLine(BPoint(x0, y), BPoint(std::min(x1, gapLeft - 1), y), c);
        if (x1 > gapRight)
            painter.StrokeLine(BPoint(std::max(x0, gapRight + 1), y), BPoint(x1, y), c);
    };
    // The shaded rectangle stops one pixel short at the right and bottom, and the lit one is the
    // same shape moved one pixel right and down. Together they are 2 thick, the inset BoxInterior
    // uses. That takes 3 pixels each way; a smaller fancy box gets the plain line below.
    if (state.border == B_FANCY_BORDER && r.Width() >= 2 && r.Height() >= 2) {
        // Etched: a shaded groove with its lit edge below and right of it.
        top(r.top, r.left, r.right - 1, t.shadow);
        painter.StrokeLine(BPoint(r.left, r.top), BPoint(r.left, r.bottom - 1), t.shadow);
        painter.StrokeLine(BPoint(r.right - 1, r.top), BPoint(r.right - 1, r.bottom - 1), t.shadow);
        painter.StrokeLine(BPoint(r.left, r.bottom - 1), BPoint(r.right - 1, r.bottom - 1),
                           t.shadow);
        // Split around the label like the line above it, or the lit line would run through the
        // text.
        top(r.top + 1, r.left + 1, r.right - 2, t.shine);
        painter.StrokeLine(BPoint(r.left + 1, r.top + 1), BPoint(r.left + 1, r.bottom - 2),
                           t.shine);
        painter.StrokeLine(BPoint(r.right, r.top), BPoint(r.right, r.bottom), t.shine);
        painter.StrokeLine(BPoint(r.left, r.bottom), BPoint(r.right, r.bottom), t.shine);
    } else if (state.border == B_PLAIN_BORDER || state.border == B_FANCY_BORDER) {
        top(r.top, r.left, r.right, t.darkShadow);
        painter.StrokeLine(BPoint(r.left, r.top), BPoint(r.left, r.bottom), t.darkShadow);
        painter.StrokeLine(BPoint(r.right, r.top), BPoint(r.right, r.bottom), t.darkShadow);
        painter.StrokeLine(BPoint(r.left, r.bottom), BPoint(r.right, r.bottom), t.darkShadow);
    }
    if (hasLabel)
        painter.DrawString(state.label, BoxLabelBaseline(bounds, state), state.font,
                           state.labelColor, bounds);
}

// String views.

BPoint ClassicLook::StringViewBaseline(BRect bounds, std::string_view text, const FontChoice& font,
                                       alignment align) {
    // The line box is centred vertically whatever the alignment.
    FontMetrics::Heights h = FontMetrics::HeightsOf(font);
    float y =
        bounds.top + std::floor((bounds.Height() + 1 - (h.ascent + h.descent)) / 2) + h.ascent;
    float x = bounds.left;
    if (align != B_ALIGN_LEFT) {
        float width = FontMetrics::StringWidth(font, text);
        // In bounds 100 wide, text 40 wide leaves 60: centred text starts at 30, right-aligned
        // text at 60. For text wider than the bounds the room is negative, so it sticks out on the
        // left.
        float room = bounds.Width() + 1 - width;
        x += align == B_ALIGN_CENTER ? std::floor(room / 2) : room;
    }
    return BPoint(x, y);
}

void ClassicLook::DrawStringViewText(Painter& painter, BRect bounds, std::string_view text,
                                     const FontChoice& font, rgb_color color, alignment align) {
    painter.DrawString(text, StringViewBaseline(bounds, text, font, align), font, color, bounds);
}

// Tab views.

float ClassicLook::TabHeight(const FontChoice& font) {
    return LineBoxHeight(font) + T().tabExtraHeight;
}

// Measures the labels first and lays the tabs out afterwards, because two of the width modes need
// the widest label. The tabs are placed side by side from the left edge and are not shrunk to fit,
// so a long row may pass the right edge of the bounds.
std::vector<BRect> ClassicLook::TabFrames(BRect bounds, const std::vector<std::string>& labels,
                                          const FontChoice& font, button_width widthMode) {
    const LookTable& t = T();
    std::vector<float> widths;
    float widest = 0;
    for (const std::string& label : labels) {
        widths.push_back(std::ceil(FontMetrics::StringWidth(font, label)) + 2 * t.tabPadding);
        widest = std::max(widest, widths.back());
    }
    for (float& w : widths) {
        // With natural widths of 40 and 70 and a minimum of 80, the usual mode gives 80 and 80,
        // the widest mode 70 and 70. Other modes keep 40 and 70, which puts the frames at 0 to 39
        // and 40 to 109.
        if (widthMode == B_WIDTH_AS_USUAL)
            w = std::max(widest, t.tabMinimumWidth);
        else if (widthMode == B_WIDTH_FROM_WIDEST)
            w = widest;
    }
    std::vector<BRect> frames;
    float x = bounds.left;
    // This is also the top row of TabContentFrame; the overlap of one row lets the front tab open
    // into the content.
    float bottom = bounds.top + TabHeight(font) - 1;
    for (float w : widths) {
        frames.emplace_back(x, bounds.top, x + w - 1, bottom);
        x += w;
    }
    return frames;
}

BRect ClassicLook::TabContentFrame(BRect bounds, const FontChoice& font) {
    return BRect(bounds.left, bounds.top + TabHeight(font) - 1, bounds.right, bounds.bottom);
}

BRect ClassicLook::TabContainerFrame(BRect bounds, const FontChoice& font) {
    // Two pixels clear the content frame's double line at the right and bottom, and the same
    // margin is kept on the other sides.
    return TabContentFrame(bounds, font).InsetByCopy(2, 2);
}

// Tests whole rectangles, so the corners outside the slanted sides count as part of a tab. Gives
// -1 when the point is on no tab, and a selection that is out of range is ignored.
int32 ClassicLook::TabAt(BRect bounds, const TabRowState& state, BPoint point) {
    std::vector<BRect> frames = TabFrames(bounds, state.labels, state.font, state.widthMode);
    int32 count = int32(frames.size());
    // The selected tab is in front of the others.
    if (state.selected >= 0 && state.selected < count &&
        frames[size_t(state.selected)].Contains(point))
        return state.selected;
    for (int32 i = 0; i < count; ++i) {
        if (frames[size_t(i)].Contains(point))
            return i;
    }
    return -1;
}

void ClassicLook::DrawTabView(Painter& painter, BRect bounds, const TabRowState& state) {
    if (!bounds.IsValid())
        return;
    const LookTable& t = T();
    BRect content = TabContentFrame(bounds, state.font);
    // Optional so that it can be ended before the tabs are drawn; it covers the content frame's
    // lines alone.
    std::optional<Painter::FrameSnap> snap(std::in_place, painter, content);
    // The content frame: a raised panel edge.
    painter.StrokeLine(content.LeftTop(), content.RightTop(), t.shine);
    painter.StrokeLine(content.LeftTop(), content.LeftBottom(), t.shine);
    painter.StrokeLine(content.LeftBottom(), content.RightBottom(), t.darkShadow);
    painter.StrokeLine(content.RightTop(), content.RightBottom(), t.darkShadow);
    painter.StrokeLine(BPoint(content.left + 1, content.bottom - 1),
                       BPoint(content.right - 1, content.bottom - 1), t.shadow);
    painter.StrokeLine(BPoint(content.right - 1, content.top + 1),
                       BPoint(content.right - 1, content.bottom - 1), t.shadow);

    // The content frame is finished; the tabs below are placed from their own frames.
    snap.reset();
    std::vector<BRect> frames = TabFrames(bounds, state.labels, state.font, state.widthMode);
    const float slant = t.tabSlant;
    // Draws one tab as a four-sided shape, with its edges, label and focus line. A back tab starts
    // lower by tabBackDrop and ends one row above the content frame.
    auto drawTab = [&](int32 i, bool front) {
        BRect f = frames[size_t(i)];
        float top = front ? f.top : f.top + t.tabBackDrop;
        // The front tab reaches over the content frame's top line to join the content.
        float bottom = front ? content.top : content.top - 1;
        rgb_color face = front ? t.tabFace : t.tabBackFace;
        // The sides lean in by the slant: for a frame from 0 to 59 and a slant of 6, the base runs
        // from 0 to 59 and the top from 6 to 53.
        const BPoint shape[] = {BPoint(f.left, bottom), BPoint(f.left + slant, top),
                                BPoint(f.right - slant, top), BPoint(f.right, bottom)};
        painter.FillPolygon(shape, 4, face);
        // The base gets no outline, so the front tab's face runs into the content without a line
        // between them.
        painter.StrokeLine(shape[0], shape[1], t.outline);
        painter.StrokeLine(shape[1], shape[2], t.outline);
        painter.StrokeLine(shape[2], shape[3], t.outline);
        painter.StrokeLine(BPoint(f.left + 1, bottom), BPoint(f.left + slant + 1, top + 1),
                           t.shine);
        painter.StrokeLine(BPoint(f.left + slant + 1, top + 1),
                           BPoint(f.right - slant - 1, top + 1), t.shine);
        painter.StrokeLine(BPoint(f.right - slant - 1, top + 1), BPoint(f.right - 1, bottom),
                           t.shadow);
        // For a back tab this row is the content frame's top line, drawn again so that it stays
        // closed beneath the tab.
        if (!front)
            painter.StrokeLine(BPoint(f.left, bottom + 1), BPoint(f.right, bottom + 1), t.shine);
        const std::string& label = state.labels[size_t(i)];
        FontMetrics::Heights h = FontMetrics::HeightsOf(state.font);
        float width = FontMetrics::StringWidth(state.font, label);
        // Centred between the tab's own top and bottom, so a back tab's label moves down with its
        // lowered top.
        BPoint baseline(f.left + std::floor((f.Width() + 1 - width) / 2),
                        top + std::floor((bottom - top + 1 - (h.ascent + h.descent)) / 2) +
                            h.ascent);
        BRect clip(f.left + slant, top + 1, f.right - slant, bottom);
        painter.DrawString(label, baseline, state.font, state.enabled ? t.text : t.disabledText,
                           clip);
        // The focus index is separate from the selected one, so a back tab can carry the mark.
        if (state.focused == i) {
            float y = baseline.y + 2;
            painter.StrokeLine(BPoint(baseline.x, y), BPoint(baseline.x + width - 1, y),
                               t.navigation);
        }
    };
    const int32 count = int32(frames.size());
    // Going from right to left puts an earlier tab over a later one where their edges meet. The
    // selected tab is left out here and drawn last, in front of its neighbours.
    for (int32 i = count - 1; i >= 0; --i) {
        if (i != state.selected)
            drawTab(i, false);
    }
    if (state.selected >= 0 && state.selected < count)
        drawTab(state.selected, true);
}

// Scroll bars.

namespace {

// A scroll bar described along and across its direction, so that the code using it is mostly free
// of cases for vertical and horizontal. For a vertical bar, Rect(16, 183) with across from 0 to 15
// is the rectangle (0, 16, 15, 183); a horizontal bar swaps the axes.
struct BarGeometry {
    bool vertical;
    float start, end;       // along the bar
    float across0, across1; // across it
    float arrow;            // length of each arrow button
    BRect Rect(float a0, float a1) const {
        return vertical ? BRect(across0, a0, across1, a1) : BRect(a0, across0, a1, across1);
    }
    float Along(BPoint p) const { return vertical ? p.y : p.x; }
};

BarGeometry Geometry(BRect frame, const ClassicLook::ScrollBarState& state) {
    BarGeometry g;
    g.vertical = state.direction == B_VERTICAL;
    g.start = g.vertical ? frame.top : frame.left;
    g.end = g.vertical ? frame.bottom : frame.right;
    g.across0 = g.vertical ? frame.left : frame.top;
    g.across1 = g.vertical ? frame.right : frame.bottom;
    float length = g.end - g.start + 1;
    // The arrow buttons are square until the bar is too short for two of them. A bar 16 thick and
    // 200 long gets 16; one 20 long gets 10 each, which leaves no track.
    g.arrow = std::min(g.across1 - g.across0 + 1, std::floor(length / 2));
    return g;
}

// The track fields are filled in even when there is no thumb; `start` and `length` mean something
// just while `shown` is true.
struct ThumbPlace {
    float start = 0, length = 0, trackStart = 0, trackLength = 0;
    bool shown = false;
};

// Places the thumb between the arrows. A bar from 0 to 199 with arrows of 16 has a track of 168
// starting at 16. If the minimum length is no larger, a proportion of 0.25 makes the thumb 42
// long; value 50 of 0 to 100 moves it by half of the remaining 126, so it covers 79 to 120. At the
// maximum it ends at 183, just before the arrow.
ThumbPlace Thumb(const BarGeometry& g, const ClassicLook::ScrollBarState& state) {
    ThumbPlace th;
    th.trackStart = g.start + g.arrow;
    th.trackLength = (g.end - g.arrow) - th.trackStart + 1;
    float range = state.maximum - state.minimum;
    // Nothing to scroll or no room means no thumb; this also keeps the division by the range below
    // away from 0.
    if (!state.enabled || range <= 0 || th.trackLength <= 0)
        return th;
    // Lowered to the track's length on short bars, because std::clamp requires a lower bound that
    // is not above the upper one.
    float minimum = std::min(LookTable::Classic().scrollThumbMinimum, th.trackLength);
    // A negative proportion counts as 0, which gives a thumb of the minimum length.
    float share = state.proportion >= 0 ? std::min(state.proportion, 1.0f) : 0;
    th.length = std::clamp(std::round(th.trackLength * share), minimum, th.trackLength);
    // A value outside the range puts the thumb at the nearer end instead of over an arrow.
    float value = std::clamp(state.value, state.minimum, state.maximum);
    th.start =
        th.trackStart + std::round((value - state.minimum) / range * (th.trackLength - th.length));
    th.shown = true;
    return th;
}

// An outlined box with a bevelled face, shared by the arrows and the thumb. When pressed it
// ignores `face`, and its lower and right edges take the pressed face colour, so just the shadow
// on top and left shows.
void BevelBox(Painter& p, BRect r, bool pressed, rgb_color face) {
    const LookTable& t = LookTable::Classic();
    const Painter::FrameSnap snap(p, r);
    p.StrokeRect(r, t.darkShadow);
    BRect in = r.InsetByCopy(1, 1);
    p.FillRect(in, pressed ? t.buttonPressedFace : face);
    if (pressed)
        Bevel(p, in, t.shadow, t.buttonPressedFace);
    else
        Bevel(p, in, t.shine, t.shadow);
}

// A triangle around the box's centre, 3 from base to tip and reaching 3 to either side. In a box
// from 0 to 15 the centre is 7: the down arrow has its base at 6 and its tip at 9, the up arrow 8
// and 5.
void Arrow(Painter& p, BRect box, bool vertical, bool increment, rgb_color color) {
    float cx = std::floor((box.left + box.right) / 2);
    float cy = std::floor((box.top + box.bottom) / 2);
    BPoint pts[3];
    if (vertical) {
        float tip = increment ? cy + 2 : cy - 2, base = increment ? cy - 1 : cy + 1;
        pts[0] = BPoint(cx, tip);
        pts[1] = BPoint(cx - 3, base);
        pts[2] = BPoint(cx + 3, base);
    } else {
        float tip = increment ? cx + 2 : cx - 2, base = increment ? cx - 1 : cx + 1;
        pts[0] = BPoint(tip, cy);
        pts[1] = BPoint(base, cy - 3);
        pts[2] = BPoint(base, cy + 3);
    }
    p.FillPolygon(pts, 3, color);
}

} // namespace

BRect ClassicLook::ScrollTrackFrame(BRect frame, const ScrollBarState& state) {
    BarGeometry g = Geometry(frame, state);
    return g.Rect(g.start + g.arrow, g.end - g.arrow);
}

BRect ClassicLook::ScrollThumbFrame(BRect frame, const ScrollBarState& state) {
    BarGeometry g = Geometry(frame, state);
    ThumbPlace th = Thumb(g, state);
    if (!th.shown)
        return BRect();
    return g.Rect(th.start, th.start + th.length - 1);
}

// The arrows are tested first and are found on a disabled bar too; the track answers just while a
// thumb is shown. On the 200-long bar with the thumb at 79 to 120, 0 to 15 is the decrement arrow,
// 16 to 78 the track before, 121 to 183 the track after and 184 to 199 the increment arrow.
ClassicLook::ScrollPart ClassicLook::ScrollPartAt(BRect frame, const ScrollBarState& state,
                                                  BPoint point) {
    if (!frame.Contains(point))
        return ScrollPart::None;
    BarGeometry g = Geometry(frame, state);
    float a = g.Along(point);
    if (a < g.start + g.arrow)
        return ScrollPart::DecrementArrow;
    if (a > g.end - g.arrow)
        return ScrollPart::IncrementArrow;
    ThumbPlace th = Thumb(g, state);
    if (!th.shown)
        return ScrollPart::None;
    if (a < th.start)
        return ScrollPart::TrackBefore;
    if (a > th.start + th.length - 1)
        return ScrollPart::TrackAfter;
    return ScrollPart::Thumb;
}

// The reverse of Thumb: `position` is where the thumb's leading edge should be, not where the
// pointer is. With the track at 16 and a travel of 126, position 79 gives 63 / 126 = 0.5, hence 50
// in a range of 0 to 100. Positions beyond the track give the minimum or maximum.
float ClassicLook::ScrollValueForThumbAt(BRect frame, const ScrollBarState& state, float position) {
    BarGeometry g = Geometry(frame, state);
    ThumbPlace th = Thumb(g, state);
    float travel = th.trackLength - th.length;
    // A thumb that fills the track cannot move, and dividing by its travel would divide by 0.
    if (!th.shown || travel <= 0)
        return state.minimum;
    float share = std::clamp((position - th.trackStart) / travel, 0.0f, 1.0f);
    return state.minimum + share * (state.maximum - state.minimum);
}

// Draws the frame and track first, then the arrows, and the thumb last, so that the boxes cover
// the track where they meet. Without a thumb the track takes the panel colour and the arrows are
// still drawn.
void ClassicLook::DrawScrollBar(Painter& painter, BRect frame, const ScrollBarState& state) {
    if (!frame.IsValid())
        return;
    const LookTable& t = T();
    BarGeometry g = Geometry(frame, state);
    ThumbPlace th = Thumb(g, state);
    const bool active = th.shown;

    std::optional<Painter::FrameSnap> snap(std::in_place, painter, frame);
    painter.StrokeRect(frame, t.darkShadow);
    BRect track = g.Rect(g.start + g.arrow, g.end - g.arrow);
    // Narrowed across the bar to spare the frame's outline; lengthwise it already ends at the
    // arrows.
    BRect inner = g.vertical ? BRect(track.left + 1, track.top, track.right - 1, track.bottom)
                             : BRect(track.left, track.top + 1, track.right, track.bottom - 1);
    painter.FillRect(inner, active ? t.scrollTrack : t.panel);
    // Fills the stretch between the arrow and the thumb; intersecting with `inner` keeps it off
    // the outline as well.
    if (active && state.pressed == ScrollPart::TrackBefore)
        painter.FillRect(inner & g.Rect(th.trackStart, th.start - 1), t.scrollTrackPressed);
    if (active && state.pressed == ScrollPart::TrackAfter)
        painter.FillRect(inner & g.Rect(th.start + th.length, g.end - g.arrow),
                         t.scrollTrackPressed);

    // Ended here because BevelBox makes a snap of its own for each box.
    snap.reset();
    rgb_color glyph = state.enabled ? t.arrowGlyph : t.disabledText;
    BRect dec = g.Rect(g.start, g.start + g.arrow - 1);
    BRect inc = g.Rect(g.end - g.arrow + 1, g.end);
    // A disabled bar ignores the pressed part, so its arrows stay raised.
    bool pressDec = state.enabled && state.pressed == ScrollPart::DecrementArrow;
    bool pressInc = state.enabled && state.pressed == ScrollPart::IncrementArrow;
    BevelBox(painter, dec, pressDec, t.panel);
    BevelBox(painter, inc, pressInc, t.panel);
    Arrow(painter, dec, g.vertical, false, glyph);
    Arrow(painter, inc, g.vertical, true, glyph);

    if (!active)
        return;
    BRect thumb = g.Rect(th.start, th.start + th.length - 1);
    // A held thumb stays raised and just changes its face colour.
    BevelBox(painter, thumb, false, state.pressed == ScrollPart::Thumb ? t.panel : t.scrollThumb);
    // Three grip lines across the middle of a thumb long enough to hold them.
    if (th.length >= 12) {
        // A thumb at 79 with length 42 has its middle at 100: shaded lines at 98, 100 and 102,
        // each followed by a lit one at 99, 101 and 103.
        float mid = std::floor(th.start + th.length / 2);
        for (float d = -2; d <= 2; d += 2) {
            float a = mid + d;
            if (g.vertical) {
                painter.StrokeLine(BPoint(thumb.left + 4, a), BPoint(thumb.right - 4, a), t.shadow);
                painter.StrokeLine(BPoint(thumb.left + 4, a + 1), BPoint(thumb.right - 4, a + 1),
                                   t.shine);
            } else {
                painter.StrokeLine(BPoint(a, thumb.top + 4), BPoint(a, thumb.bottom - 4), t.shadow);
                painter.StrokeLine(BPoint(a + 1, thumb.top + 4), BPoint(a + 1, thumb.bottom - 4),
                                   t.shine);
            }
        }
    }
}

// Scroll views.

float ClassicLook::ScrollViewBorderSize(border_style border) {
    // Has to match the thickness DrawScrollViewBorder draws: two rings for a fancy border, one for
    // a plain one.
    return border == B_FANCY_BORDER ? 2 : border == B_PLAIN_BORDER ? 1 : 0;
}

void ClassicLook::DrawScrollViewBorder(Painter& painter, BRect bounds, border_style border,
                                       bool focused) {
    if (!bounds.IsValid() || border == B_NO_BORDER)
        return;
    const LookTable& t = T();
    const Painter::FrameSnap snap(painter, bounds);
    if (border == B_PLAIN_BORDER) {
        painter.StrokeRect(bounds, focused ? t.navigation : t.darkShadow);
        return;
    }
    // The outer ring is the same with and without focus; focus recolours the inner one, so the
    // thickness does not change.
    Bevel(painter, bounds, t.shadow, t.shine);
    BRect inner = bounds.InsetByCopy(1, 1);
    if (focused)
        painter.StrokeRect(inner, t.navigation);
    else
        Bevel(painter, inner, t.darkShadow, t.light);
}

// Alerts.

BRect ClassicLook::AlertIconFrame(BRect bounds) {
    const LookTable& t = T();
    return BRect(bounds.left + t.alertIconLeft, bounds.top + t.alertIconTop,
                 bounds.left + t.alertIconLeft + t.alertIconSize - 1,
                 bounds.top + t.alertIconTop + t.alertIconSize - 1);
}

float ClassicLook::AlertTextLeft(BRect bounds) {
    return bounds.left + T().alertTextLeft;
}

void ClassicLook::DrawAlertStripe(Painter& painter, BRect bounds, alert_type type) {
    if (!bounds.IsValid())
        return;
    const LookTable& t = T();
    painter.FillRect(
        BRect(bounds.left, bounds.top, bounds.left + t.alertStripeWidth - 1, bounds.bottom),
        t.alertStripe);
    DrawAlertIcon(painter, AlertIconFrame(bounds), type);
}

// Draws at fixed coordinates from 0 to 31 after moving the origin to the frame's corner. Nothing
// is scaled: a smaller frame cuts the icon off and a larger one leaves the rest untouched.
void ClassicLook::DrawAlertIcon(Painter& painter, BRect frame, alert_type type) {
    if (type == B_EMPTY_ALERT || !frame.IsValid())
        return;
    // The icons are drawn on a 32 × 32 grid from the frame's top-left corner.
    painter.PushState();
    painter.TranslateBy(frame.LeftTop());
    // Set after the translation, so the clip is given in the icon's own coordinates.
    painter.ClipToRect(BRect(0, 0, frame.Width(), frame.Height()));
    painter.SetSmoothing(true);
    // Partly transparent, so the background shows through. Each icon draws its shadow first,
    // shifted right and down, and the body then covers all but its edge.
    const rgb_color shadow = {0, 0, 0, 70};
    const rgb_color white = {255, 255, 255, 255};
    switch (type) {
    case B_INFO_ALERT: {
        painter.FillEllipse(BRect(2, 2, 31, 31), shadow);
        painter.FillEllipse(BRect(0, 0, 29, 29), make_color(58, 104, 200));
        painter.FillEllipse(BRect(3, 2, 24, 19), make_color(92, 140, 228));
        painter.StrokeEllipse(BRect(0, 0, 29, 29), make_color(22, 46, 118));
        // The letter i: a dot, a rounded stem, a short bar at the stem's upper left and a wider
        // one at its foot.
        painter.FillEllipse(BRect(12, 5, 17, 10), white);
        painter.FillRoundRect(BRect(12, 13, 17, 24), 1.5f, white);
        painter.FillRect(BRect(10, 13, 12, 14), white);
        painter.FillRect(BRect(10, 23, 19, 24), white);
        break;
    }
    case B_IDEA_ALERT: {
        painter.FillEllipse(BRect(7, 3, 30, 26), shadow);
        painter.FillEllipse(BRect(5, 1, 26, 22), make_color(255, 214, 48));
        painter.FillEllipse(BRect(9, 4, 16, 11), make_color(255, 246, 190));
        painter.StrokeEllipse(BRect(5, 1, 26, 22), make_color(150, 108, 0));
        // The bulb is round and smoothed; its base is made of straight lines, which stay sharp
        // without smoothing.
        painter.SetSmoothing(false);
        painter.FillRect(BRect(11, 21, 20, 27), make_color(168, 168, 168));
        painter.StrokeRect(BRect(11, 21, 20, 27), make_color(80, 80, 80));
        painter.StrokeLine(BPoint(12, 23), BPoint(19, 23), make_color(110, 110, 110));
        painter.StrokeLine(BPoint(12, 25), BPoint(19, 25), make_color(110, 110, 110));
        painter.FillRect(BRect(14, 28, 17, 29), make_color(80, 80, 80));
        break;
    }
    case B_WARNING_ALERT: {
        const BPoint shade[] = {BPoint(17, 3), BPoint(31, 30), BPoint(3, 30)};
        painter.FillPolygon(shade, 3, shadow);
        const BPoint tri[] = {BPoint(15, 1), BPoint(29, 28), BPoint(1, 28)};
        painter.FillPolygon(tri, 3, make_color(255, 204, 0));
        painter.StrokePolygon(tri, 3, true, make_color(122, 82, 0));
        // The exclamation mark: a rounded bar from 9 to 20 with a dot from 22 to 26 below it.
        painter.FillRoundRect(BRect(13, 9, 17, 20), 1.5f, make_color(0, 0, 0));
        painter.FillEllipse(BRect(13, 22, 17, 26), make_color(0, 0, 0));
        break;
    }
    case B_STOP_ALERT: {
        const BPoint shade[] = {BPoint(11, 2),  BPoint(22, 2),  BPoint(31, 11), BPoint(31, 22),
                                BPoint(22, 31), BPoint(11, 31), BPoint(2, 22),  BPoint(2, 11)};
        painter.FillPolygon(shade, 8, shadow);
        // A square from 0 to 29 with its corners cut off by 9, which leaves straight sides from 9
        // to 20.
        const BPoint oct[] = {BPoint(9, 0),   BPoint(20, 0), BPoint(29, 9), BPoint(29, 20),
                              BPoint(20, 29), BPoint(9, 29), BPoint(0, 20), BPoint(0, 9)};
        painter.FillPolygon(oct, 8, make_color(208, 32, 32));
        painter.StrokePolygon(oct, 8, true, make_color(110, 0, 0));
        painter.SetSmoothing(false);
        painter.FillRect(BRect(6, 12, 23, 17), white);
        break;
    }
    // Leaves through the PopState below like the other cases, so the painter's state stack remains
    // balanced.
    default:
        break;
    }
    painter.PopState();
}

// Text editing and the hint.

void ClassicLook::DrawCaret(Painter& painter, BRect caret) {
    painter.FillRect(caret, T().caret);
}

void ClassicLook::DrawTooltip(Painter& painter, BRect bounds, bool border) {
    const Painter::FrameSnap snap(painter, bounds);
    // Filled first, since the border lies on the outermost pixels of the same rectangle.
    painter.FillRect(bounds, T().tooltip);
    if (border)
        painter.StrokeRect(bounds, T().tooltipBorder);
}
