// The window's drawing: where views land in the presented frame, how much of it an
// update repaints, and windows resized to nothing or from other threads.

#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};
constexpr rgb_color kGreen = {0, 160, 0, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kPanel = {216, 216, 216, 255}; // a view that sets no colour

// Counts its updates and paints a green block at (2, 2)-(4, 3) in its own coordinates.
class CountingView : public BView {
public:
    CountingView(BRect frame, const char* name, uint32 mode = B_FOLLOW_LEFT | B_FOLLOW_TOP)
        : BView(frame, name, mode, B_WILL_DRAW) {}

    void Draw(BRect update) override {
        ++draws;
        lastUpdate = update;
        SetHighColor(kGreen);
        FillRect(BRect(2, 2, 4, 3));
    }

    std::atomic<int> draws{0};
    BRect lastUpdate; // read under the window's lock
};

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override { driver.Start(); }
    void TearDown() override { driver.Stop(); }

    // A titled window at (100, 100), 100 x 80 pixels, filled by a white panel.
    BWindow* MakeWindow(BView** panel) {
        auto* window = new BWindow(BRect(100, 100, 199, 179), "Drawing", B_TITLED_WINDOW, 0);
        *panel = new BView(BRect(0, 0, 99, 79), "panel", B_FOLLOW_ALL_SIDES, 0);
        (*panel)->SetViewColor(kWhite);
        window->AddChild(*panel);
        return window;
    }

    HeadlessDriver driver;
};

TEST_F(DrawingTest, FilledViewCoversItsFrameInclusivelyAtItsPlace) {
    BView* panel;
    BWindow* window = MakeWindow(&panel);
    auto* block = new BView(BRect(10, 20, 19, 24), "block", B_FOLLOW_NONE, 0);
    block->SetViewColor(kRed);
    panel->AddChild(block);
    // A grandchild lands at its parent's place plus its own.
    auto* inner = new BView(BRect(40, 40, 59, 59), "inner", B_FOLLOW_NONE, 0);
    inner->SetViewColor(kBlue);
    panel->AddChild(inner);
    auto* painted = new CountingView(BRect(5, 5, 14, 14), "painted");
    inner->AddChild(painted);
    window->Show();
    driver.WaitUntilIdle();

    const HeadlessImage image = driver.WindowImage(window);
    ASSERT_EQ(image.Width(), 100);
    ASSERT_EQ(image.Height(), 80);
    struct Probe {
        int x, y;
        rgb_color expected;
    };
    const Probe probes[] = {
        {10, 20, kRed},
        {19, 24, kRed},
        {19, 20, kRed},
        {10, 24, kRed},
        {9, 20, kWhite},
        {20, 24, kWhite},
        {10, 19, kWhite},
        {19, 25, kWhite},
        {40, 40, kBlue},
        {59, 59, kBlue},
        {60, 59, kWhite},
        // The painted view's block: its (2, 2)-(4, 3) at window (47, 47)-(49, 48).
        {47, 47, kGreen},
        {49, 48, kGreen},
        {50, 48, kPanel},
        {47, 49, kPanel},
        {45, 45, kPanel},
        {54, 54, kPanel},
        {55, 54, kBlue},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(image.PixelAt(p.x, p.y), p.expected) << "at " << p.x << "," << p.y;

    // The screen shows the same frame at the window's place.
    const HeadlessImage screen = driver.ScreenImage();
    EXPECT_EQ(screen.PixelAt(110, 120), kRed);
    EXPECT_EQ(screen.PixelAt(109, 120), kWhite);
}

TEST_F(DrawingTest, HiddenViewsAndTransparentViewsLeaveTheParentShowing) {
    BView* panel;
    BWindow* window = MakeWindow(&panel);
    auto* hidden = new BView(BRect(0, 0, 9, 9), "hidden", B_FOLLOW_NONE, 0);
    hidden->SetViewColor(kRed);
    hidden->Hide();
    auto* clear = new BView(BRect(20, 0, 29, 9), "clear", B_FOLLOW_NONE, 0);
    clear->SetViewColor(B_TRANSPARENT_COLOR);
    panel->AddChild(hidden);
    panel->AddChild(clear);
    window->Show();
    driver.WaitUntilIdle();
    HeadlessImage image = driver.WindowImage(window);
    EXPECT_EQ(image.PixelAt(5, 5), kWhite);
    EXPECT_EQ(image.PixelAt(25, 5), kWhite);

    driver.WithLock(window, [&] { hidden->Show(); });
    driver.WaitUntilIdle();
    image = driver.WindowImage(window);
    EXPECT_EQ(image.PixelAt(5, 5), kRed);

    driver.WithLock(window, [&] { hidden->Hide(); });
    driver.WaitUntilIdle();
    EXPECT_EQ(driver.WindowImage(window).PixelAt(5, 5), kWhite);
}

TEST_F(DrawingTest, InvalidatingOneSmallViewRedrawsOnlyItsArea) {
    BView* panel;
    BWindow* window = MakeWindow(&panel);
    auto* left = new CountingView(BRect(5, 5, 14, 14), "left");
    auto* right = new CountingView(BRect(80, 60, 89, 69), "right");
    auto* other = new CountingView(BRect(40, 5, 59, 24), "other");
    panel->AddChild(left);
    panel->AddChild(right);
    panel->AddChild(other);
    window->Show();
    driver.WaitUntilIdle();

    int64 updates = 0, pixels = 0;
    driver.WithLock(window, [&] {
        updates = window->UpdateCount();
        pixels = window->UpdatedPixels();
        left->draws = 0;
        other->draws = 0;
        right->draws = 0;
        left->SetViewColor(kBlue);
    });
    driver.WaitUntilIdle();
    driver.WithLock(window, [&] {
        EXPECT_EQ(window->UpdateCount(), updates + 1);
        EXPECT_EQ(window->LastUpdateRect(), BRect(5, 5, 14, 14));
        EXPECT_EQ(window->UpdatedPixels() - pixels, 100);
        EXPECT_EQ(left->lastUpdate, left->Bounds());
        pixels = window->UpdatedPixels();
    });
    EXPECT_EQ(left->draws, 1);
    EXPECT_EQ(other->draws, 0);
    EXPECT_EQ(driver.WindowImage(window).PixelAt(5, 5), kBlue);

    // Two far-apart views changed together are two areas, not the box around both.
    driver.WithLock(window, [&] {
        left->Invalidate();
        right->Invalidate();
    });
    driver.WaitUntilIdle();
    driver.WithLock(window, [&] {
        EXPECT_EQ(window->UpdatedPixels() - pixels, 200);
        EXPECT_EQ(window->LastUpdateRect(), BRect(5, 5, 89, 69));
    });
    EXPECT_EQ(other->draws, 0);

    // UpdateIfNeeded draws at once, without waiting for the queue to empty.
    driver.WithLock(window, [&] {
        const int64 before = window->UpdateCount();
        right->Invalidate();
        window->UpdateIfNeeded();
        EXPECT_EQ(window->UpdateCount(), before + 1);
        EXPECT_EQ(window->LastUpdateRect(), BRect(80, 60, 89, 69));
        window->UpdateIfNeeded();
        EXPECT_EQ(window->UpdateCount(), before + 1) << "nothing left to draw";
    });
    driver.WaitUntilIdle();

    // Part of a view: only that part is redrawn, and Draw is told which.
    driver.WithLock(window, [&] { other->Invalidate(BRect(3, 4, 6, 8)); });
    driver.WaitUntilIdle();
    driver.WithLock(window, [&] {
        EXPECT_EQ(window->LastUpdateRect(), BRect(43, 9, 46, 13));
        EXPECT_EQ(other->lastUpdate, BRect(3, 4, 6, 8));
    });
}

// Fills its bounds with a colour that changes without asking for a redraw, so that what
// gets repainted shows where the update reached.
class FloodView : public BView {
public:
    FloodView(BRect frame, const char* name)
        : BView(frame, name, B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

    void Draw(BRect update) override {
        ++draws;
        (void)update;
        SetHighColor(colour);
        FillRect(Bounds());
    }

    rgb_color colour = kWhite;
    std::atomic<int> draws{0};
};

// One update for several dirty areas: a view under all of them is drawn once, and what
// it paints lands only inside them, not in the box around them.
TEST_F(DrawingTest, AViewUnderSeveralDirtyAreasIsDrawnOnceClippedToThem) {
    BView* panel;
    BWindow* window = MakeWindow(&panel);
    auto* flood = new FloodView(BRect(0, 0, 99, 79), "flood");
    panel->AddChild(flood);
    auto* left = new CountingView(BRect(5, 5, 14, 14), "left");
    auto* right = new CountingView(BRect(80, 60, 89, 69), "right");
    auto* between = new CountingView(BRect(40, 30, 49, 39), "between");
    // The small views let the flood show through them.
    left->SetViewColor(B_TRANSPARENT_COLOR);
    right->SetViewColor(B_TRANSPARENT_COLOR);
    flood->AddChild(left);
    flood->AddChild(right);
    flood->AddChild(between);
    window->Show();
    driver.WaitUntilIdle();

    int64 views = 0;
    driver.WithLock(window, [&] {
        flood->draws = 0;
        between->draws = 0;
        flood->colour = kRed;
        views = window->ViewsDrawn();
        left->Invalidate();
        right->Invalidate();
    });
    driver.WaitUntilIdle();
    driver.WithLock(window, [&] {
        EXPECT_EQ(window->LastUpdateRegion().size(), 2u);
        // The top view, the panel, the flood and the two small views, once each.
        EXPECT_EQ(window->ViewsDrawn() - views, 5);
    });
    EXPECT_EQ(flood->draws, 1);
    EXPECT_EQ(between->draws, 0);
    const HeadlessImage image = driver.WindowImage(window);
    EXPECT_EQ(image.PixelAt(5, 12), kRed) << "inside the left area";
    EXPECT_EQ(image.PixelAt(89, 69), kRed) << "inside the right area";
    EXPECT_EQ(image.PixelAt(30, 30), kWhite) << "between the areas";
    EXPECT_EQ(image.PixelAt(42, 32), kGreen) << "the view between them, untouched";
}

TEST_F(DrawingTest, WindowMayBeZeroHighAndUnrollsWithItsChildren) {
    BWindow* main = new BWindow(BRect(50, 50, 249, 149), "Main", B_TITLED_WINDOW, 0);
    main->Show();
    auto* popup = new BWindow(BRect(300, 300, 370, 300), "", B_BORDERED_WINDOW_LOOK,
                              B_FLOATING_SUBSET_WINDOW_FEEL, B_AVOID_FRONT);
    popup->SetSizeLimits(0, 16384, 0, 16384);
    auto* text = new CountingView(BRect(0, 0, 70, 40), "text", B_FOLLOW_ALL_SIDES);
    text->SetViewColor(255, 255, 150);
    popup->AddChild(text);
    popup->AddToSubset(main);
    popup->Show();
    driver.WaitUntilIdle();

    const uint32 id = driver.NativeId(popup);
    std::optional<HeadlessWindowInfo> info = driver.Screen().Window(id);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->windowSpec.kind, DisplayWindowKind::Floating);
    EXPECT_EQ(info->windowSpec.parent, driver.NativeId(main));
    EXPECT_EQ(info->frame.Height(), 0);

    // Shrinking below nothing is held at the limit; growing moves the bottom edge only.
    driver.WithLock(popup, [&] { popup->ResizeTo(50, -5); });
    driver.WaitUntilIdle();
    driver.WithLock(popup, [&] { EXPECT_EQ(popup->Frame(), BRect(300, 300, 350, 300)); });
    for (int k = 1; k <= 5; ++k) {
        driver.WithLock(popup, [&] { popup->ResizeTo(50, 2 * k); });
        driver.WaitUntilIdle();
    }
    driver.WithLock(popup, [&] {
        EXPECT_EQ(popup->Frame(), BRect(300, 300, 350, 310));
        EXPECT_EQ(text->Frame(), BRect(0, 0, 50, 50));
    });
    info = driver.Screen().Window(id);
    EXPECT_EQ(info->frame, BRect(300, 300, 350, 310));
    const HeadlessImage image = driver.WindowImage(popup);
    EXPECT_EQ(image.Width(), 51);
    EXPECT_EQ(image.Height(), 11);
    EXPECT_EQ(image.PixelAt(50, 10), make_color(255, 255, 150));
}

TEST_F(DrawingTest, ResizingFromAnotherThreadWhileTheWindowDraws) {
    BView* panel;
    BWindow* window = MakeWindow(&panel);
    auto* grower = new CountingView(BRect(0, 0, 99, 79), "grower", B_FOLLOW_ALL_SIDES);
    panel->AddChild(grower);
    window->Show();
    driver.WaitUntilIdle();

    // As the tooltip's animation does: lock, resize, unlock, every few milliseconds,
    // while input keeps the window's own thread dispatching and drawing.
    std::atomic<bool> done{false};
    std::thread resizer([&] {
        for (int step = 0; step < 60; ++step) {
            if (window->Lock()) {
                window->ResizeTo(99 + step % 7, 40 + 2 * (step % 20));
                window->Unlock();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        done = true;
    });
    for (int i = 0; !done && i < 400; ++i)
        driver.MovePointer(BPoint(110 + i % 50, 110 + i % 30));
    resizer.join();
    driver.WaitUntilIdle();

    driver.WithLock(window, [&] {
        EXPECT_EQ(window->Bounds(), BRect(0, 0, 99 + 59 % 7, 40 + 2 * (59 % 20)));
        EXPECT_EQ(grower->Frame(), window->Bounds());
    });
    const HeadlessImage image = driver.WindowImage(window);
    EXPECT_EQ(image.Width(), 100 + 59 % 7);
    EXPECT_EQ(image.Height(), 41 + 2 * (59 % 20));
    EXPECT_GT(grower->draws, 1);
}

} // namespace
