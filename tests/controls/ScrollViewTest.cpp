/*
 * Tests how a scroll view lays out its target and bars, how input on them scrolls, and how a text
 * view repaints. The geometry cases need no window: they build the views and compare frames. The
 * scrolling tests open a window in SetUp, send wheel, drag and click input through the driver,
 * wait for it to be handled and read the offset under the window's lock. The repaint test sets a
 * series of texts and compares the window's pixels before and after a forced redraw.
 */
#include "tests/controls/ControlsHarness.h"
#include "toolkit/interface/BScrollBar.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BWindow.h"

namespace {

// The border width is stated beside the style instead of being asked of the code under test: 2 for
// fancy, 1 for plain, 0 for none. A new case has to keep the two in step.
struct GeometryCase {
    const char* name;
    border_style border;
    bool horizontal;
    bool vertical;
    float size; // the border's width
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.name;
}

// Derives from GoogleTest's own class and not from the harness, as no window or driver is
// involved.
class ScrollGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

// The scroll view takes the target's place, grown by the border on every side and by
// the bars on the right and at the bottom; the target moves inside at the border, the
// bars stand beside it.
TEST_P(ScrollGeometryTest, FrameGrowsAroundTheTarget) {
    const GeometryCase& c = GetParam();
    // The target is made with new because the scroll view becomes its parent, and a parent view
    // deletes its children; scroll itself can live on the stack.
    auto* target = new BView(BRect(350, 25, 735, 115), "View", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    BScrollView scroll("View", target, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0, c.horizontal, c.vertical,
                       c.border);
    // For FancyVertical, b is 2: the frame's left and top go from 350 and 25 to 348 and 23, its
    // bottom from 115 to 117, and its right from 735 to 737 plus the bar's width. The target then
    // lies at 2, 2, 387, 92 inside it, its size unchanged.
    float b = c.size;
    float right = c.vertical ? B_V_SCROLL_BAR_WIDTH : 0;
    float bottom = c.horizontal ? B_H_SCROLL_BAR_HEIGHT : 0;
    EXPECT_EQ(scroll.Frame(), BRect(350 - b, 25 - b, 735 + b + right, 115 + b + bottom));
    EXPECT_EQ(target->Parent(), &scroll);
    EXPECT_EQ(scroll.Target(), target);
    EXPECT_EQ(target->Frame(), BRect(b, b, b + 385, b + 90));

    BScrollBar* vbar = scroll.ScrollBar(B_VERTICAL);
    BScrollBar* hbar = scroll.ScrollBar(B_HORIZONTAL);
    // A bar that wasn't asked for must be null, so both directions are checked before either
    // pointer is used.
    EXPECT_EQ(vbar != nullptr, c.vertical);
    EXPECT_EQ(hbar != nullptr, c.horizontal);
    if (vbar != nullptr) {
        // Edges are inclusive: the target ends at b + 385, so the bar starts on the very next
        // pixel and is 14 wide. With b = 2 it runs from 388 to 401.
        EXPECT_EQ(vbar->Frame(), BRect(b + 386, b, b + 386 + 13, b + 90));
        EXPECT_EQ(vbar->Target(), target);
        EXPECT_EQ(vbar->Orientation(), B_VERTICAL);
        // The bar must leave the right border free, not just fit inside the bounds.
        EXPECT_LE(vbar->Frame().right, scroll.Bounds().right - b);
    }
    if (hbar != nullptr) {
        // The same one pixel on, downwards: with b = 2 the target ends at 92 and the bar covers 93
        // to 106.
        EXPECT_EQ(hbar->Frame(), BRect(b, b + 91, b + 385, b + 91 + 13));
        EXPECT_LE(hbar->Frame().bottom, scroll.Bounds().bottom - b);
    }
}

// FancyBoth is the case where both bars add to the frame at once; FancyNone shows that the border
// alone does.
INSTANTIATE_TEST_SUITE_P(
    Borders, ScrollGeometryTest,
    ::testing::Values(GeometryCase{"FancyVertical", B_FANCY_BORDER, false, true, 2},
                      GeometryCase{"PlainVertical", B_PLAIN_BORDER, false, true, 1},
                      GeometryCase{"NoBorderVertical", B_NO_BORDER, false, true, 0},
                      GeometryCase{"FancyBoth", B_FANCY_BORDER, true, true, 2},
                      GeometryCase{"PlainHorizontal", B_PLAIN_BORDER, true, false, 1},
                      GeometryCase{"FancyNone", B_FANCY_BORDER, false, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A 100-pixel-high window on 1000 pixels of content.
class ScrollingTest : public ControlsHarness {
protected:
    // The harness is set up first, because OpenWindow relies on it.
    void SetUp() override {
        ControlsHarness::SetUp();
        window = OpenWindow(BRect(100, 100, 399, 299), [this](BWindow* w) {
            target = new BView(BRect(20, 20, 219, 119), "tall", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
            target->SetViewColor(255, 255, 255);
            scroll = new BScrollView("scroll", target, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0, false, true,
                                     B_FANCY_BORDER);
            bar = scroll->ScrollBar(B_VERTICAL);
            // 1000 pixels of content less the 100 visible leave 900 to scroll; the proportion is
            // 100 / 1000 = 0.1. These numbers belong together, and the tests below count on the
            // steps of 10 and 90 as well.
            bar->SetRange(0, 900);
            bar->SetProportion(0.1f);
            bar->SetSteps(10, 90);
            w->AddChild(scroll);
        });
    }

    // The bar's value and the target's scroll offset, which must agree.
    float Offset() {
        // The two start values differ, so the comparison fails if the lambda doesn't fill them in.
        // Both are read under one lock, so no scrolling can come between them.
        float value = -1, top = -2;
        Locked(window, [&] {
            value = bar->Value();
            top = target->Bounds().top;
        });
        EXPECT_EQ(value, top);
        return value;
    }

    // Set by SetUp. The window's own thread works on these views too, so the tests read and change
    // them under the lock.
    BWindow* window = nullptr;
    BView* target = nullptr;
    BScrollView* scroll = nullptr;
    BScrollBar* bar = nullptr;
};

TEST_F(ScrollingTest, WheelOverTheTargetOrTheBarScrolls) {
    driver->MovePointer(target, BPoint(50, 50));
    driver->Wheel(0, 1);
    Idle();
    float once = Offset();
    EXPECT_GT(once, 0);
    driver->MovePointer(bar, BPoint(6, 50));
    driver->Wheel(0, 1);
    Idle();
    // Twice the first offset: a notch over the bar must scroll as far as one over the target.
    EXPECT_EQ(Offset(), 2 * once);
    // Five notches back from an offset of two would end below zero, so this checks the stop.
    driver->Wheel(0, -5);
    Idle();
    EXPECT_EQ(Offset(), 0) << "stops at the start of the range";
}

TEST_F(ScrollingTest, FractionsOfANotchScrollByPixelsAndAddUp) {
    // A notch is three small steps of 10 pixels here.
    driver->MovePointer(target, BPoint(50, 50));
    // Half of 30 pixels is 15.
    driver->Wheel(0, 0.5f);
    Idle();
    EXPECT_EQ(Offset(), 15);
    // Together a tenth of a notch, 3 pixels, which takes 15 to 18. If the remainder were dropped
    // after each event, the offset would stay at 15.
    for (int i = 0; i < 10; ++i)
        driver->Wheel(0, 0.01f); // 0.3 pixels each: none moves alone
    Idle();
    EXPECT_EQ(Offset(), 18) << "the fractions add up";
    // Back by 0.2 × 30 = 6 pixels, from 18 to 12; the whole notch after it adds 30 to make 42.
    driver->Wheel(0, -0.2f);
    Idle();
    EXPECT_EQ(Offset(), 12);
    driver->Wheel(0, 1);
    Idle();
    EXPECT_EQ(Offset(), 42) << "a whole notch still scrolls three steps";
}

TEST_F(ScrollingTest, DraggingTheThumbScrollsInProportion) {
    BRect thumb;
    float trackLength = 0;
    Locked(window, [&] {
        thumb = bar->ThumbFrame();
        // The track is what the two arrows leave of the bar, the lower one taken to be as high as
        // the upper. Heights get + 1 because a BRect's edges are inclusive.
        trackLength = bar->Bounds().Height() + 1 - 2 * (bar->ArrowFrame(true).Height() + 1);
    });
    ASSERT_TRUE(thumb.IsValid());
    float travel = trackLength - (thumb.Height() + 1);
    // Travel is the way the thumb can go. It is a divisor further down, so a thumb that fills the
    // track ends the test here.
    ASSERT_GT(travel, 10);

    BPoint grab(6, (thumb.top + thumb.bottom) / 2);
    driver->MovePointer(bar, grab);
    driver->Press();
    driver->MovePointer(bar, BPoint(grab.x, grab.y + travel / 2));
    Idle();
    // Half the travel means half of 900. The pointer moves in pixels, each worth 900 / travel:
    // with a travel of 60 that is 15, so 16 either way would pass.
    EXPECT_NEAR(Offset(), 450, 900 / travel + 1);

    // Past the end of the bar, even outside the window, the thumb stops at the end.
    driver->MovePointer(bar, BPoint(grab.x + 300, grab.y + 500));
    // The button is still held during the move past the end, so the drag goes on outside the bar.
    driver->Release();
    Idle();
    EXPECT_EQ(Offset(), 900);
    // At the end of the range the thumb rests directly on the lower arrow, with no gap or overlap.
    Locked(window, [&] { EXPECT_EQ(bar->ThumbFrame().bottom, bar->ArrowFrame(false).top - 1); });
}

TEST_F(ScrollingTest, ArrowsStepSmallAndTheTrackStepsLarge) {
    BRect down, up;
    Locked(window, [&] {
        down = bar->ArrowFrame(false);
        up = bar->ArrowFrame(true);
    });
    driver->Click(bar, BPoint(6, (down.top + down.bottom) / 2));
    Idle();
    EXPECT_EQ(Offset(), 10);
    // Three pixels above the lower arrow is free track while the thumb is near the top. The large
    // step of 90 then takes 10 to 100.
    driver->Click(bar, BPoint(6, down.top - 3)); // the track below the thumb
    Idle();
    EXPECT_EQ(Offset(), 100);
    driver->Click(bar, BPoint(6, (up.top + up.bottom) / 2));
    Idle();
    EXPECT_EQ(Offset(), 90);
}

TEST_F(ScrollingTest, ShrinkingTheRangePullsTheTargetBack) {
    Locked(window, [&] { bar->SetValue(800); });
    EXPECT_EQ(Offset(), 800);
    // The value of 800 no longer fits and becomes 300. Offset also checks that the target
    // followed, not just the bar.
    Locked(window, [&] { bar->SetRange(0, 300); });
    EXPECT_EQ(Offset(), 300);
    // A target scrolled by its owner moves the bar's value when the owner tells it.
    Locked(window, [&] {
        // Moves the target first and then tells the bar, so both must end at 120 without the
        // second call shifting the target again.
        target->ScrollTo(0, 120);
        bar->SetValue(120);
    });
    EXPECT_EQ(Offset(), 120);
}

} // namespace

namespace {

// A text set into a shown view repaints only the lines that differ; whatever the old and
// the new text (more lines, fewer, a line in common, right-aligned, none), the window
// then shows what a repaint of the whole window shows.
class TextRepaintTest : public ControlsHarness {};

TEST_F(TextRepaintTest, ANewTextShowsAsIfTheWholeWindowWereDrawnAgain) {
    // Two views get the same texts: one left-aligned in a scroll view, one right-aligned and a
    // single line high, where a change of length moves the start of the line.
    BTextView* text = nullptr;
    BTextView* right = nullptr;
    BWindow* window = OpenWindow(BRect(50, 50, 349, 209), [&](BWindow* w) {
        text = new BTextView(BRect(10, 10, 249, 89), "text", BRect(2, 2, 237, 77),
                             B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
        w->AddChild(new BScrollView("scroll", text, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0, false, true,
                                    B_FANCY_BORDER));
        right = new BTextView(BRect(10, 110, 249, 129), "right", BRect(2, 2, 237, 17),
                              B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
        right->SetAlignment(B_ALIGN_RIGHT);
        w->AddChild(right);
    });
    // The order is part of the test, as each text replaces the one before it. The second keeps the
    // last line of the first, "Li" follows seven lines, the empty text clears the view, and the
    // mass values change digits and then length within one line.
    const char* texts[] = {
        "Hydrogen is the lightest of all elements, it's the most abundant element in our "
        "universe.\nThe name is derived from Greek.",
        "Hydrogen is the lightest of all elements.\nThe name is derived from Greek.",
        "Helium is one of the so-called noble gases.\nHelium gas is unreactive, colourless, "
        "and odourless.\nIt is the second most abundant element.\nIt does not burn.\n"
        "Squeaky voices.\nA sixth line.\nA seventh line.",
        "Li",
        "",
        "trivial name",
        "mass 1.008 u (stable)",
        "mass 4.003 u (stable)",
        "mass 14.007 u (stable)",
        "mass 14.007 u (stable), AVAWAV",
    };
    for (const char* value : texts) {
        Locked(window, [&] {
            text->SetText(value);
            right->SetText(value);
        });
        Idle();
        // Taken before anything is invalidated, so it shows just what SetText had repainted.
        const Canvas drawn = WindowPixels(window);
        Locked(window, [&] {
            for (int32 i = 0; i < window->CountChildren(); ++i)
                window->ChildAt(i)->Invalidate();
        });
        Idle();
        const Canvas whole = WindowPixels(window);
        ASSERT_EQ(drawn.Width(), whole.Width());
        // Counts exact differences with no tolerance, unlike the golden tests: both pictures come
        // from the same renderer in the same run, so one stale pixel is an error.
        int differing = 0;
        for (int y = 0; y < whole.Height(); ++y)
            for (int x = 0; x < whole.Width(); ++x)
                differing += drawn.PixelAt(x, y) != whole.PixelAt(x, y);
        EXPECT_EQ(differing, 0) << "after \"" << value << "\"";
    }
}

} // namespace
