/*
 * Checks ClassicLook in three ways: the rectangles and hit tests it computes, single pixels of
 * controls drawn on a Canvas, and whole pictures compared with golden images. The Draw...
 * functions take a Painter and use logical coordinates, so the same function serves at every
 * scale. For the goldens, kScenes pairs such functions with a size and background, GoldenCases
 * multiplies them by the scales, DrawScene renders one case and GoldenName gives the name under
 * which MatchesGolden looks it up. Changing a scene's drawing, size, background or name therefore
 * affects its golden at all its scales.
 */
#include "Golden.h"

#include "toolkit/render/ClassicLook.h"
#include "toolkit/render/FontMetrics.h"
#include "toolkit/render/Painter.h"
#include "toolkit/text/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

using Look = ClassicLook;

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kPanel = {216, 216, 216, 255};

// The helpers here set just the fields they take as arguments; the others keep the defaults of the
// state.
Look::BoxState Box(border_style border, std::string_view label) {
    Look::BoxState s;
    s.border = border;
    s.label = label;
    return s;
}

Look::TabRowState Tabs(const std::vector<std::string>& labels, int32 selected) {
    Look::TabRowState s;
    s.labels = labels;
    s.selected = selected;
    return s;
}

Look::TextFieldState Field(bool enabled, bool focused) {
    Look::TextFieldState s;
    s.enabled = enabled;
    s.focused = focused;
    return s;
}

TEST(LookMetricsTest, ButtonLabelIsCentred) {
    // A 25 × 25 element button (26 pixels a side) and the 50 × 30 About button.
    EXPECT_EQ(Look::ButtonLabelBaseline(BRect(80, 60, 105, 85), "H", FontChoice::Plain()),
              BPoint(80 + 9, 60 + 16));
    float about = FontMetrics::StringWidth(FontChoice::Plain(), "About");
    EXPECT_EQ(Look::ButtonLabelBaseline(BRect(722, 322, 772, 352), "About", FontChoice::Plain()),
              BPoint(722 + std::floor((51 - about) / 2), 322 + 19));
}

TEST(LookMetricsTest, LightLabelsGetTheTonedFace) {
    EXPECT_TRUE(Look::UsesTonedFace(kWhite));
    EXPECT_FALSE(Look::UsesTonedFace(kBlack));
    EXPECT_FALSE(Look::UsesTonedFace(make_color(0, 0, 229)));
}

TEST(LookMetricsTest, BoxInteriorLiesInsideBorderAndBelowLabel) {
    Look::BoxState fancy = Box(B_FANCY_BORDER, "Elements");
    BRect bounds(0, 0, 781, 360);
    // The label moves the top border line down to 6, level with the middle of the label's 13 rows.
    EXPECT_EQ(Look::BoxBorderFrame(bounds, fancy).top, 6);
    // The sides and the bottom give up the 2 pixels of a fancy border. The top is at 14 rather
    // than 6 + 2 = 8, because the interior must also clear the label.
    EXPECT_EQ(Look::BoxInterior(bounds, fancy), BRect(2, 14, 779, 358));
    Look::BoxState plain = Box(B_PLAIN_BORDER, "");
    EXPECT_EQ(Look::BoxInterior(bounds, plain), BRect(1, 1, 780, 359));
    Look::BoxState none = Box(B_NO_BORDER, "");
    EXPECT_EQ(Look::BoxInterior(bounds, none), bounds);
}

TEST(LookMetricsTest, TabWidthsFollowTheWidthMode) {
    const std::vector<std::string> labels = {"General", "Physical", "Thermodynamical"};
    BRect bounds(0, 0, 770, 154);
    const FontChoice font = FontChoice::Plain();
    // A tab is its label's width, rounded up, plus 20. As usual, all tabs take the widest label
    // but at least 100; from the widest, they drop that minimum; from the label, each tab has a
    // width of its own.
    float widest = std::ceil(FontMetrics::StringWidth(font, "Thermodynamical")) + 20;
    struct Case {
        button_width mode;
        float first, third;
    } cases[] = {
        {B_WIDTH_AS_USUAL, std::max(widest, 100.0f), std::max(widest, 100.0f)},
        {B_WIDTH_FROM_WIDEST, widest, widest},
        {B_WIDTH_FROM_LABEL, std::ceil(FontMetrics::StringWidth(font, "General")) + 20, widest},
    };
    for (const Case& c : cases) {
        std::vector<BRect> frames = Look::TabFrames(bounds, labels, font, c.mode);
        ASSERT_EQ(frames.size(), 3u);
        // Width() is right minus left, one less than the number of pixels covered, hence the + 1.
        EXPECT_EQ(frames[0].Width() + 1, c.first) << int(c.mode);
        EXPECT_EQ(frames[2].Width() + 1, c.third) << int(c.mode);
        EXPECT_EQ(frames[1].left, frames[0].right + 1) << "tabs stand side by side";
        EXPECT_EQ(frames[0].Height() + 1, Look::TabHeight(font));
    }
    EXPECT_EQ(Look::TabHeight(font), 20);
    BRect container = Look::TabContainerFrame(bounds, font);
    EXPECT_TRUE(Look::TabContentFrame(bounds, font).Contains(container));
    EXPECT_GE(container.Width(), 763 + 2) << "a data page (5, 5, 763, 125) fits";
    EXPECT_GE(container.Height(), 125 + 2);

    Look::TabRowState row = Tabs(labels, 1);
    std::vector<BRect> frames = Look::TabFrames(bounds, labels, font, B_WIDTH_AS_USUAL);
    EXPECT_EQ(Look::TabAt(bounds, row, BPoint(frames[2].left + 10, 10)), 2);
    // A point to the right of the last tab hits none and gives -1.
    EXPECT_EQ(Look::TabAt(bounds, row, BPoint(frames[2].right + 10, 10)), -1);
}

// A vertical bar 15 pixels wide and 100 high: arrows 15 long, a track of 70.
class ScrollBarMetricsTest : public ::testing::Test {
protected:
    BRect frame{0, 0, 14, 99};
    Look::ScrollBarState state;
    void SetUp() override {
        state.minimum = 0;
        state.maximum = 100;
        state.proportion = 0.5f;
    }
};

TEST_F(ScrollBarMetricsTest, ThumbLengthIsTheVisibleShareOfTheTrack) {
    // The arrows take 0..14 and 85..99, leaving 15..84 for the thumb.
    EXPECT_EQ(Look::ScrollTrackFrame(frame, state), BRect(0, 15, 14, 84));
    state.value = 0;
    // Half of the 70 track pixels make a thumb of 35, at 15..49. That leaves 35 pixels of travel,
    // so at the maximum the thumb starts at 50 and ends with the track at 84.
    EXPECT_EQ(Look::ScrollThumbFrame(frame, state), BRect(0, 15, 14, 49));
    state.value = 100;
    EXPECT_EQ(Look::ScrollThumbFrame(frame, state), BRect(0, 50, 14, 84));
    state.value = 500; // clamped
    EXPECT_EQ(Look::ScrollThumbFrame(frame, state).bottom, 84);
    // A share of 0.01 would make the thumb 0.7 pixels long, so the minimum from the look's table
    // takes over.
    state.proportion = 0.01f;
    EXPECT_EQ(Look::ScrollThumbFrame(frame, state).Height() + 1, Look::Table().scrollThumbMinimum);
}

// Without a thumb the frame returned is an invalid rectangle, which callers can test with
// IsValid(). The arrows of a disabled bar are still reported as parts, while its track gives None.
TEST_F(ScrollBarMetricsTest, NoRangeOrDisabledMeansNoThumb) {
    state.maximum = 0;
    EXPECT_FALSE(Look::ScrollThumbFrame(frame, state).IsValid());
    state.maximum = 100;
    state.enabled = false;
    EXPECT_FALSE(Look::ScrollThumbFrame(frame, state).IsValid());
    EXPECT_EQ(Look::ScrollPartAt(frame, state, BPoint(7, 50)), Look::ScrollPart::None);
    EXPECT_EQ(Look::ScrollPartAt(frame, state, BPoint(7, 3)), Look::ScrollPart::DecrementArrow);
}

TEST_F(ScrollBarMetricsTest, PartsAndThumbDraggingAgree) {
    // Half of the 35 pixels of travel is 17.5, so the exact top would be 32.5 and is drawn at 33.
    state.value = 50; // thumb 33..67 (rounded)
    BRect thumb = Look::ScrollThumbFrame(frame, state);
    // The cases sit on both sides of each border between parts: 14 and 15 at the upper arrow, the
    // thumb's own edges, 85 as the first row of the lower arrow, and 100 just outside the bar.
    struct Case {
        float y;
        Look::ScrollPart part;
    } cases[] = {
        {0, Look::ScrollPart::DecrementArrow},   {14, Look::ScrollPart::DecrementArrow},
        {15, Look::ScrollPart::TrackBefore},     {thumb.top, Look::ScrollPart::Thumb},
        {thumb.bottom, Look::ScrollPart::Thumb}, {thumb.bottom + 1, Look::ScrollPart::TrackAfter},
        {85, Look::ScrollPart::IncrementArrow},  {99, Look::ScrollPart::IncrementArrow},
        {100, Look::ScrollPart::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Look::ScrollPartAt(frame, state, BPoint(7, c.y)), c.part) << c.y;
    for (float v : {0.0f, 20.0f, 50.0f, 100.0f}) {
        state.value = v;
        float top = Look::ScrollThumbFrame(frame, state).top;
        // One pixel of travel is worth 100 / 35, about 2.9, and the thumb stands on whole pixels,
        // so the way back from its top cannot be more exact than that. At 50 the top is half a
        // pixel off, which makes about 1.4.
        EXPECT_NEAR(Look::ScrollValueForThumbAt(frame, state, top), v, 100.0 / 35) << v;
    }
    // Dragging past either end of the track gives the minimum or the maximum, not a value outside
    // the range.
    EXPECT_EQ(Look::ScrollValueForThumbAt(frame, state, -50), 0);
    EXPECT_EQ(Look::ScrollValueForThumbAt(frame, state, 500), 100);
}

TEST(LookPixelsTest, ButtonOutlineBevelAndFocusUnderline) {
    Canvas c(40, 40);
    c.Fill(Look::Table().panel);
    {
        Painter p(c);
        Look::ButtonState s;
        s.label = "H";
        s.focused = true;
        Look::DrawButton(p, BRect(5, 5, 30, 30), s);
    }
    const LookTable& t = Look::Table();
    // The outline ring runs along 5 and 30 and the bevel one pixel further in, along 6 and 29. The
    // outline leaves out the corner pixel itself, where the panel shows through.
    EXPECT_EQ(c.PixelAt(5, 5), t.panel) << "rounded corner";
    EXPECT_EQ(c.PixelAt(6, 5), t.outline);
    EXPECT_EQ(c.PixelAt(30, 20), t.outline);
    EXPECT_EQ(c.PixelAt(6, 6), t.shine) << "lit top-left";
    EXPECT_EQ(c.PixelAt(29, 29), t.shadow) << "shaded bottom-right";
    BPoint base = Look::ButtonLabelBaseline(BRect(5, 5, 30, 30), "H", FontChoice::Plain());
    // The focus underline runs two rows below the label's baseline and is probed at the label's
    // first column.
    EXPECT_EQ(c.PixelAt(int(base.x), int(base.y) + 2), t.navigation);
}

TEST(LookPixelsTest, FocusedEntryFieldHasANavigationFrame) {
    Canvas c(60, 24);
    c.Fill(Look::Table().panel);
    {
        Painter p(c);
        Look::DrawTextField(p, BRect(0, 2, 59, 21), Field(true, true));
    }
    EXPECT_EQ(c.PixelAt(0, 2), Look::Table().shadow);
    // Focus colours the second ring, one pixel inside the outer edge; the entry background starts
    // inside both rings, at (2, 4).
    EXPECT_EQ(c.PixelAt(1, 10), Look::Table().navigation);
    EXPECT_EQ(c.PixelAt(58, 10), Look::Table().navigation);
    EXPECT_EQ(c.PixelAt(2, 3 + 1), Look::Table().entryBackground);
    // Text stays 5 pixels from the sides and 2 from the top and bottom.
    EXPECT_EQ(Look::TextFieldTextRect(BRect(0, 2, 59, 21)), BRect(5, 4, 54, 19));
}

// The borders of the controls without their labels: at any scale, their pixels are
// only the colours the look paints.
void DrawLabelFreeControls(Painter& p) {
    // The fractional scale test probes the edges of this button by its coordinates and expects an
    // unpressed bevel, so the rectangle and state here must change together with that test. All
    // the controls have to fit the 195 × 75 canvas used there.
    Look::ButtonState plain;
    Look::DrawButton(p, BRect(3, 3, 28, 28), plain);
    Look::ButtonState pressed;
    pressed.pressed = true;
    pressed.isDefault = true;
    Look::DrawButton(p, BRect(32, 4, 81, 28), pressed);
    Look::DrawTextField(p, BRect(85, 5, 140, 24), Field(true, false));
    Look::DrawTextField(p, BRect(85, 27, 140, 46), Field(true, true));
    Look::DrawBox(p, BRect(3, 32, 60, 70), Box(B_FANCY_BORDER, ""));
    Look::DrawBox(p, BRect(64, 50, 90, 70), Box(B_PLAIN_BORDER, ""));
    Look::ScrollBarState bar;
    bar.maximum = 100;
    bar.proportion = 0.3f;
    bar.value = 40;
    Look::DrawScrollBar(p, BRect(145, 3, 159, 70), bar);
    Look::DrawScrollViewBorder(p, BRect(95, 50, 140, 71), B_FANCY_BORDER, false);
    Look::DrawTooltip(p, BRect(163, 3, 190, 20), true);
}

// Packs each colour into one number as 0xRRGGBB, so the panel grey (216, 216, 216) becomes
// 0xD8D8D8. Alpha is left out.
std::set<uint32> ColoursOf(const Canvas& c) {
    std::set<uint32> colours;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            const rgb_color v = c.PixelAt(x, y);
            colours.insert(uint32(v.red) << 16 | uint32(v.green) << 8 | v.blue);
        }
    return colours;
}

// How many pixels from (x, y) on, stepping by (dx, dy), have the colour of the first.
int RunLength(const Canvas& c, int x, int y, int dx, int dy) {
    // The start must lie on the canvas, as it is read before any bounds check. The first pixel
    // counts too, so the result is at least 1.
    const rgb_color first = c.PixelAt(x, y);
    int n = 0;
    while (x >= 0 && y >= 0 && x < c.Width() && y < c.Height() && c.PixelAt(x, y) == first)
        ++n, x += dx, y += dy;
    return n;
}

// At a fractional scale every edge lies on a whole pixel, so no pixel blends two colours,
// and the 1-pixel rings of an outline and a bevel are each the scale rounded wide, alike on
// all four sides.
TEST(LookPixelsTest, FractionalScalesKeepEdgesSharpAndLinesWhole) {
    Canvas one(195, 75);
    one.Fill(kPanel);
    {
        Painter p(one);
        DrawLabelFreeControls(p);
    }
    // The colours at scale 1 are the reference: a colour that turns up at a fractional scale and
    // is not among them can only come from blending.
    const std::set<uint32> painted = ColoursOf(one);
    const LookTable& t = Look::Table();
    // Units are 120ths, so these scales are 1.25, 1.5, 1.75, 2.25 and 2.5.
    for (int units : {150, 180, 210, 270, 300}) {
        const PixelScale scale = PixelScale::FromUnits(units);
        Canvas c;
        c.ResizeLogical(195, 75, scale);
        c.Fill(kPanel);
        {
            Painter p(c);
            DrawLabelFreeControls(p);
        }
        for (uint32 colour : ColoursOf(c))
            EXPECT_EQ(painted.count(colour), 1u) << "a blended colour " << std::hex << colour
                                                 << std::dec << " at " << units << "/120";
        // The plain button at 3..28: the outline, then the bevel, on every side.
        const int line = scale.Whole();
        // The button covers the logical pixels 3..28 inclusive. Its last device pixel is thus the
        // one before logical pixel 29 begins; ToDevice(28) would give the start of the last
        // logical pixel instead of its end.
        const int left = scale.ToDevice(3), right = scale.ToDevice(29) - 1;
        const int top = scale.ToDevice(3), bottom = scale.ToDevice(29) - 1;
        // The probes start from the middle of each side, away from the corners, where the rings
        // meet.
        const int midX = (left + right) / 2, midY = (top + bottom) / 2;
        // Each side is walked inwards: (x, y) is its outermost pixel and (dx, dy) the step towards
        // the middle. The left and top bevels are lit, the right and bottom ones shaded.
        struct Side {
            const char* name;
            int x, y, dx, dy;
            rgb_color bevel;
        } sides[] = {{"left", left, midY, 1, 0, t.shine},
                     {"right", right, midY, -1, 0, t.shadow},
                     {"top", midX, top, 0, 1, t.shine},
                     {"bottom", midX, bottom, 0, -1, t.shadow}};
        for (const Side& s : sides) {
            EXPECT_EQ(c.PixelAt(s.x, s.y), t.outline) << s.name << " at " << units;
            // An exact run length checks both ends: a thinner line and one that spreads into its
            // neighbour would fail alike.
            EXPECT_EQ(RunLength(c, s.x, s.y, s.dx, s.dy), line) << s.name << " at " << units;
            // The bevel starts right behind the outline, `line` pixels further in.
            const int bx = s.x + s.dx * line, by = s.y + s.dy * line;
            EXPECT_EQ(c.PixelAt(bx, by), s.bevel) << s.name << " at " << units;
            EXPECT_EQ(RunLength(c, bx, by, s.dx, s.dy), line) << s.name << " at " << units;
        }
        // Its soft corners are a line square.
        EXPECT_EQ(c.PixelAt(left + line - 1, top + line - 1), kPanel) << units;
        EXPECT_EQ(c.PixelAt(left + line, top), t.outline) << units;
    }
}

// Golden images: a few states of each control, on the panel grey, drawn at scale 1 and
// again at 2 (the golden's name then ends in _2x) and 3 where a scene asks for it, and at
// the fractional scales 1.5 and 1.75 (_1.5x, _1.75x).

void DrawButtons(Painter& p) {
    Look::ButtonState element;
    element.labelColor = kWhite;
    const char* symbols[] = {"H", "He", "Uun", "Pr", "Fe"};
    // Five buttons 26 wide at a pitch of 30: normal, pressed, focused, one a pixel less high, and
    // disabled.
    for (int i = 0; i < 5; ++i) {
        Look::ButtonState s = element;
        s.label = symbols[i];
        s.pressed = i == 1;
        s.focused = i == 2;
        s.enabled = i != 4;
        float left = 5 + 30 * float(i);
        Look::DrawButton(p, BRect(left, 5, left + 25, i == 3 ? 29 : 30), s);
    }
    // One state is reused for four buttons, so each flag is switched back before the next is set;
    // otherwise the states would pile up.
    Look::ButtonState about;
    about.label = "About";
    Look::DrawButton(p, BRect(160, 5, 210, 35), about);
    about.pressed = true;
    Look::DrawButton(p, BRect(5, 42, 55, 72), about);
    about.pressed = false;
    about.focused = true;
    Look::DrawButton(p, BRect(62, 42, 112, 72), about);
    about.focused = false;
    about.enabled = false;
    Look::DrawButton(p, BRect(119, 42, 169, 72), about);
    Look::ButtonState thanks;
    thanks.label = "Thanks...";
    thanks.isDefault = true;
    Look::DrawButton(p, BRect(176, 45, 245, 70), thanks);
}

void DrawTextFields(Painter& p) {
    const FontChoice font = FontChoice::Plain();
    struct Entry {
        const char* label;
        const char* text;
        Look::TextFieldState state;
        float top;
    } fields[] = {{"name:", "trivial name", Field(true, false), 2},
                  {"latin name:", "scientific name", Field(true, true), 26},
                  {"symbol:", "He", Field(false, false), 50}};
    for (const Entry& f : fields) {
        // The label takes the first 60 columns, 5..64, and the entry starts at 65, so the two do
        // not overlap.
        BRect control(5, f.top, 205, f.top + 19);
        float divider = 60;
        Look::DrawStringViewText(
            p, BRect(control.left, control.top, control.left + divider - 1, control.bottom),
            f.label, font, kBlack, B_ALIGN_LEFT);
        BRect entry(control.left + divider, control.top, control.right, control.bottom);
        Look::DrawTextField(p, entry, f.state);
        BRect text = Look::TextFieldTextRect(entry);
        TextLayout layout;
        layout.SetText(f.text);
        layout.SetWordWrap(false);
        float y = text.top + std::floor((text.Height() + 1 - layout.Height()) / 2);
        p.PushState();
        // The clip belongs to this entry alone. Without the PopState at the end of the pass, the
        // next field's label and frame would be drawn under it.
        p.ClipToRect(Look::TextFieldInterior(entry));
        // In the focused field the range from 0 to 10 covers "scientific", and the caret below
        // stands at its end.
        layout.Draw(p, BPoint(text.left, y), f.state.enabled ? kBlack : Look::Table().disabledText,
                    f.state.focused ? 0 : 0, f.state.focused ? 10 : 0);
        if (f.state.focused)
            Look::DrawCaret(p, layout.CaretRect(10).OffsetByCopy(text.left, y));
        p.PopState();
    }
}

// Fancy and plain borders with a label, a label without a border, and a border without a label.
// The string views with the three alignments share the same left and right edges, so a shift in
// one shows against the others.
void DrawBoxesAndStringViews(Painter& p) {
    Look::DrawBox(p, BRect(5, 5, 160, 70), Box(B_FANCY_BORDER, "Elements"));
    Look::DrawBox(p, BRect(170, 5, 325, 70), Box(B_PLAIN_BORDER, "Atomic Data"));
    Look::DrawBox(p, BRect(5, 78, 160, 145), Box(B_NO_BORDER, "No border"));
    Look::DrawBox(p, BRect(170, 78, 325, 145), Box(B_FANCY_BORDER, ""));
    const FontChoice font = FontChoice::Plain();
    Look::DrawStringViewText(p, BRect(15, 25, 150, 37), "Periods:", font, kBlack, B_ALIGN_LEFT);
    Look::DrawStringViewText(p, BRect(15, 40, 150, 52), "centred", font, kBlack, B_ALIGN_CENTER);
    Look::DrawStringViewText(p, BRect(15, 55, 150, 67), "right", font, kBlack, B_ALIGN_RIGHT);
    Look::DrawStringViewText(p, BRect(180, 25, 315, 40), "* Lanthanoides", font, kBlack,
                             B_ALIGN_LEFT);
    Look::DrawStringViewText(p, BRect(180, 88, 315, 103),
                             "g/cm\xc2\xb3  \xc2\xb0"
                             "C  \xc3\x85",
                             font, kBlack, B_ALIGN_LEFT);
}

void DrawTabViews(Painter& p) {
    const std::vector<std::string> labels = {"General", "Physical", "Thermodynamical", "Electronic",
                                             "Nuclear"};
    Look::TabRowState row = Tabs(labels, 0);
    p.FillRect(BRect(5, 5, 554, 50), make_color(211, 211, 211));
    Look::DrawTabView(p, BRect(5, 5, 554, 50), row);
    // The second row changes the selection, the focus and the width mode together, so that a
    // single picture covers all three.
    row.selected = 2;
    row.focused = 2;
    row.widthMode = B_WIDTH_FROM_LABEL;
    p.FillRect(BRect(5, 58, 554, 104), make_color(211, 211, 211));
    Look::DrawTabView(p, BRect(5, 58, 554, 104), row);
}

void DrawScrollBarsAndTextArea(Painter& p) {
    Look::ScrollBarState s;
    s.maximum = 100;
    s.proportion = 0.4f;
    s.value = 30;
    // By the rules tested above, the 70 track pixels give a thumb of 28 and a travel of 42. The
    // value 30 puts its top 12.6 below the start of the track.
    Look::DrawScrollBar(p, BRect(5, 5, 19, 104), s);
    s.pressed = Look::ScrollPart::DecrementArrow;
    Look::DrawScrollBar(p, BRect(25, 5, 39, 104), s);
    s.pressed = Look::ScrollPart::TrackAfter;
    Look::DrawScrollBar(p, BRect(45, 5, 59, 104), s);
    Look::ScrollBarState off;
    Look::DrawScrollBar(p, BRect(65, 5, 79, 104), off);
    Look::ScrollBarState h;
    // The value equals the maximum, so this horizontal bar has its thumb at the far end of the
    // track.
    h.direction = B_HORIZONTAL;
    h.maximum = 10;
    h.value = 10;
    h.proportion = 0.5f;
    Look::DrawScrollBar(p, BRect(90, 90, 290, 104), h);

    // A text area: a fancy scroll view border around a text view and its bar.
    BRect area(90, 5, 290, 82);
    Look::DrawScrollViewBorder(p, area, B_FANCY_BORDER, true);
    // The border takes 2 pixels on each side, leaving 92..288. The bar gets the last 15 columns,
    // 274..288, and the text the 182 columns before them, 92..273.
    BRect inner = area.InsetByCopy(2, 2);
    BRect bar(inner.right - 14, inner.top, inner.right, inner.bottom);
    BRect text(inner.left, inner.top, bar.left - 1, inner.bottom);
    p.FillRect(text, kWhite);
    TextLayout layout;
    layout.SetText("Hydrogen is the lightest element.\tIt burns\nin air with a pale "
                   "blue flame, and its isotopes are protium, deuterium and tritium.");
    // Leaves 3 pixels free on both sides, matching the offset at which the text is drawn: 182 - 6
    // = 176.
    layout.SetWidth(text.Width() + 1 - 6);
    Look::ScrollBarState vs;
    // The range is the height that does not fit, and the proportion is the share that does. With
    // 74 visible rows, a text 100 high would give a maximum of 26 and a proportion of 0.74.
    vs.maximum = layout.Height() - (text.Height() + 1);
    vs.proportion = (text.Height() + 1) / layout.Height();
    p.PushState();
    // Keeps lines that run past the visible rows off the border around the text.
    p.ClipToRect(text);
    layout.Draw(p, BPoint(text.left + 3, text.top + 2), kBlack, 9, 15);
    p.PopState();
    Look::DrawScrollBar(p, bar, vs);
}

void DrawAlertAndIcons(Painter& p) {
    BRect alert(0, 0, 329, 89);
    Look::DrawAlertStripe(p, alert, B_INFO_ALERT);
    TextLayout text;
    text.SetText("Atomarium\n\nA periodic table of the elements.");
    text.SetWidth(250);
    text.Draw(p, BPoint(Look::AlertTextLeft(alert), 10), kBlack);
    Look::ButtonState thanks;
    thanks.label = "Thanks...";
    thanks.isDefault = true;
    Look::DrawButton(p, BRect(245, 58, 320, 82), thanks);
    alert_type types[] = {B_INFO_ALERT, B_IDEA_ALERT, B_WARNING_ALERT, B_STOP_ALERT};
    // The icons are 32 pixels square and stand at 98, clear of the alert, which ends at row 89.
    for (int i = 0; i < 4; ++i) {
        float left = 10 + 45 * float(i);
        Look::DrawAlertIcon(p, BRect(left, 98, left + 31, 129), types[i]);
    }
}

void DrawTooltip(Painter& p) {
    const char* hint = "Push any elements' button to see the element's data in the fields "
                       "below !";
    FontMetrics::Heights h = FontMetrics::HeightsOf(FontChoice::Plain());
    float width = FontMetrics::StringWidth(FontChoice::Plain(), hint) + 6;
    // The frame leaves 3 pixels around the text, which gives the 6 in both directions and the
    // offset of 3 below. With an ascent of 10 and a descent of 3 it runs from 4 to 23, inside the
    // 28 rows of the scene.
    BRect tip(4, 4, 4 + width, 4 + h.ascent + h.descent + 6);
    Look::DrawTooltip(p, tip, true);
    TextLayout text;
    text.SetText(hint);
    text.Draw(p, BPoint(tip.left + 3, tip.top + 3), kBlack);
}

// The size is in logical pixels, and `mostScale` is the largest whole scale at which the scene is
// drawn.
struct GoldenScene {
    const char* name;
    int width, height;
    rgb_color background;
    void (*draw)(Painter&);
    int mostScale;
};

const GoldenScene kScenes[] = {
    {"buttons", 250, 80, kPanel, DrawButtons, 3},
    {"textfields", 220, 75, make_color(211, 211, 211), DrawTextFields, 3},
    {"boxes", 330, 150, kPanel, DrawBoxesAndStringViews, 2},
    {"tabs", 560, 110, make_color(221, 221, 221), DrawTabViews, 2},
    {"scrollbars", 300, 110, make_color(211, 211, 211), DrawScrollBarsAndTextArea, 2},
    {"alert", 330, 140, kPanel, DrawAlertAndIcons, 2},
    {"tooltip", 360, 28, kPanel, DrawTooltip, 2},
};

struct GoldenCase {
    const GoldenScene* scene;
    PixelScale scale;
};

// The whole scales up to the scene's limit, then 180 and 210 units, which are 1.5 and 1.75. Two
// scenes go up to 3 and give 5 cases each, the five others give 4, so there are 30. The cases
// point into kScenes, which lasts as long as the program.
std::vector<GoldenCase> GoldenCases() {
    std::vector<GoldenCase> cases;
    for (const GoldenScene& scene : kScenes) {
        for (int scale = 1; scale <= scene.mostScale; ++scale)
            cases.push_back({&scene, scale});
        for (int units : {180, 210})
            cases.push_back({&scene, PixelScale::FromUnits(units)});
    }
    return cases;
}

std::string GoldenName(const GoldenCase& c) {
    std::string name = c.scene->name;
    if (c.scale == 1)
        return name;
    if (c.scale.IsWhole())
        return name + "_" + std::to_string(c.scale.Whole()) + "x";
    // 1.5, 1.75: the fewest decimals that name the scale.
    std::string value = std::to_string(c.scale.Value());
    // std::to_string writes six decimals, so 1.5 comes as "1.500000" and is cut after its last
    // digit that is not 0. Whole scales have returned by now, so no name ends in a bare point.
    value.erase(value.find_last_not_of('0') + 1);
    return name + "_" + value + "x";
}

// Lets a failure name its case, such as buttons_2x, instead of printing the bytes of the struct.
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << GoldenName(c);
}

Canvas DrawScene(const GoldenScene& scene, PixelScale scale) {
    Canvas canvas;
    // The size comes before the fill, so that the background covers the canvas at its final size,
    // and before the Painter that draws on it.
    canvas.ResizeLogical(scene.width, scene.height, scale);
    canvas.Fill(scene.background);
    Painter p(canvas);
    scene.draw(p);
    return canvas;
}

class LookGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LookGoldenTest, MatchesItsGolden) {
    const GoldenCase& c = GetParam();
    Canvas canvas = DrawScene(*c.scene, c.scale);
    // A canvas of the wrong size ends the test here, before any comparison with the golden.
    ASSERT_EQ(canvas.Width(), c.scale.ToDevice(c.scene->width));
    EXPECT_TRUE(MatchesGolden(canvas, GoldenName(c)));
}

INSTANTIATE_TEST_SUITE_P(Scenes, LookGoldenTest, ::testing::ValuesIn(GoldenCases()),
                         [](const auto& info) {
                             std::string name = GoldenName(info.param);
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so buttons_1.5x runs as buttons_1_5x. The golden's own name
                             // keeps its point.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

} // namespace
