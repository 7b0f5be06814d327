#include "app/Application1.h"
#include "kit/VEKTips.h"
#include "tests/HalfSizeLikeness.h"
#include "tests/kit/WaitFor.h"
#include "toolkit/display/DisplayLook.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/display/headless/HeadlessImage.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BFont.h"
#include "toolkit/interface/BWindow.h"
#include "tools/ShotAction.h"
#include "tools/ShotRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The application on a screen of scale 2: every window draws with 2 × 2 device pixels per
// pixel, while what the program and its users see of geometry (frames, the pointer, the
// view tree) is what it is at scale 1.
namespace {

struct ScaledRun {
    HeadlessImage window; // the main window's last frame
    HeadlessImage screen; // the whole screen
    HeadlessImage alert;  // the About alert's frame
    std::string dump;     // the view tree, as --dump writes it
    BRect windowFrame, alertFrame;
};

ShotAction Press(const std::string& label) {
    ShotAction action;
    action.kind = ShotAction::Kind::Press;
    action.text = label;
    return action;
}

// One run of the application at `scale`: He pushed, then About.
ScaledRun RunAt(int scale) {
    ScaledRun run;
    ShotRunner runner(scale);
    std::string error;
    EXPECT_TRUE(runner.Perform(Press("He"), &error)) << error;
    run.window = runner.Screen().WindowImage(runner.MainWindowId());
    run.windowFrame = runner.Screen().Window(runner.MainWindowId())->frame;
    run.dump = runner.Dump();
    EXPECT_TRUE(runner.Perform(Press("About"), &error)) << error;
    run.screen = runner.Screen().ScreenImage();
    const std::vector<ShotRunner::ScreenWindow> windows = runner.WindowsFrontToBack();
    if (!windows.empty() && windows.front().id != runner.MainWindowId()) {
        run.alert = runner.Screen().WindowImage(windows.front().id);
        run.alertFrame = runner.Screen().Window(windows.front().id)->frame;
    }
    EXPECT_TRUE(runner.Perform(Press("Thanks..."), &error)) << error;
    return run;
}

class HighDensityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        one = new ScaledRun(RunAt(1));
        two = new ScaledRun(RunAt(2));
    }
    static void TearDownTestSuite() {
        delete one;
        delete two;
    }
    static ScaledRun* one;
    static ScaledRun* two;
};

ScaledRun* HighDensityTest::one = nullptr;
ScaledRun* HighDensityTest::two = nullptr;

TEST_F(HighDensityTest, WindowsAreTwiceAsLargeInDevicePixelsAndTheSameInLogicalOnes) {
    EXPECT_EQ(one->window.Width(), 788);
    EXPECT_EQ(two->window.Width(), 1576);
    EXPECT_EQ(two->window.Height(), 1098);
    EXPECT_EQ(two->windowFrame, one->windowFrame);
    ASSERT_FALSE(two->alert.IsEmpty()) << "the About alert was not drawn";
    EXPECT_EQ(two->alertFrame, one->alertFrame);
    EXPECT_EQ(two->alert.Width(), 2 * one->alert.Width()) << "the alert follows its parent";
    EXPECT_EQ(two->alert.Height(), 2 * one->alert.Height());
    EXPECT_EQ(two->screen.Width(), 2048);
    EXPECT_EQ(two->screen.Height(), 1536);
}

TEST_F(HighDensityTest, TheViewTreeIsTheSameAtEveryScale) {
    EXPECT_EQ(two->dump, one->dump);
}

TEST_F(HighDensityTest, TheScreenShowsEachWindowAtTwiceItsPlace) {
    const HeadlessImage& screen = two->screen;
    const int left = int(two->alertFrame.left) * 2, top = int(two->alertFrame.top) * 2;
    int differing = 0;
    for (int y = 0; y < two->alert.Height(); ++y)
        for (int x = 0; x < two->alert.Width(); ++x)
            differing += screen.PixelAt(left + x, top + y) != two->alert.PixelAt(x, y);
    EXPECT_EQ(differing, 0);
}

// Halved, the scale-2 window looks like the scale-1 one (see HalfSizeLikeness.h).
TEST_F(HighDensityTest, HalvedItLooksLikeScaleOne) {
    const HeadlessImage& dense = two->window;
    const HeadlessImage& plain = one->window;
    ASSERT_EQ(dense.Width(), 2 * plain.Width());
    ASSERT_EQ(dense.Height(), 2 * plain.Height());
    const auto rgb = [](const HeadlessImage& image) {
        return [&image](int x, int y) {
            const rgb_color c = image.PixelAt(x, y);
            return half_size::Rgb{c.red, c.green, c.blue};
        };
    };
    const half_size::Likeness likeness =
        half_size::Compare(plain.Width(), plain.Height(), rgb(dense), rgb(plain));
    EXPECT_TRUE(likeness.LooksAlike()) << likeness;
}

class HighDensityHintTest : public ::testing::TestWithParam<int> {};

std::optional<HeadlessWindowInfo> ShownPopUp(const HeadlessDisplay& screen) {
    for (const HeadlessWindowInfo& info : screen.Windows())
        if (info.windowSpec.kind == DisplayWindowKind::Floating && info.shown)
            return info;
    return std::nullopt;
}

// The panel's hint on a dense screen: it unrolls in steps of 2 logical pixels as at scale
// 1, to the same height, and draws at its parent's scale, sharp, at s times its place
// (rounded to device pixels at a fractional scale).
TEST_P(HighDensityHintTest, UnrollsTwoLogicalPixelsAStepAndDrawsAtItsParentsScale) {
    const PixelScale scale = PixelScale::FromUnits(GetParam());
    constexpr bigtime_t kSecond = 1'000'000;
    HeadlessDriver driver(1024, 768, scale);
    driver.Start(std::make_unique<Application1>());
    BWindow* window = driver.FindWindow("Atomarium");
    ASSERT_NE(window, nullptr);
    const std::vector<VEKTips*> hints = driver.FindViewsOf<VEKTips>(window);
    ASSERT_EQ(hints.size(), 1u);
    BPoint point; // on the panel, between the table and the About button
    driver.WithLock(window, [&] { point = hints[0]->Parent()->ConvertToScreen(BPoint(700, 200)); });
    font_height fontHeight;
    be_plain_font->GetHeight(&fontHeight);
    const float unrolled =
        2.0f * float(VEKTipsWindow::UnrollSteps(fontHeight.ascent + fontHeight.descent + 6));

    driver.MovePointer(point - BPoint(0, 4));
    driver.WaitUntilIdle();
    driver.MovePointer(point);
    std::vector<float> heights;
    std::optional<HeadlessWindowInfo> popUp;
    ASSERT_TRUE(WaitFor(
        [&] {
            popUp = ShownPopUp(driver.Screen());
            if (!popUp)
                return false;
            const float height = popUp->frame.Height();
            if (heights.empty() || heights.back() != height)
                heights.push_back(height);
            return height >= unrolled;
        },
        5 * kSecond));
    EXPECT_EQ(heights.back(), unrolled);
    for (size_t i = 0; i < heights.size(); ++i) {
        EXPECT_EQ(std::fmod(heights[i], 2.0f), 0) << "height " << heights[i];
        if (i > 0) {
            EXPECT_GT(heights[i], heights[i - 1]);
        }
    }

    // The last step's frame, s times the pop-up's logical size, on the screen at s times
    // its place inside a border a line (s rounded) wide.
    const NativeWindowId id = popUp->id;
    EXPECT_EQ(driver.Screen().WindowScale(id), scale);
    const int width = int(popUp->frame.Width()) + 1, height = int(popUp->frame.Height()) + 1;
    ASSERT_TRUE(
        WaitFor([&] { return driver.Screen().WindowImage(id).Height() == scale.ToDevice(height); },
                2 * kSecond));
    const HeadlessImage image = driver.Screen().WindowImage(id);
    EXPECT_EQ(image.Width(), scale.ToDevice(width));
    const HeadlessImage screen = driver.Screen().ScreenImage();
    const int left = scale.ToDevice(int(popUp->frame.left));
    const int top = scale.ToDevice(int(popUp->frame.top));
    int differing = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            differing += screen.PixelAt(left + x, top + y) != image.PixelAt(x, y);
    EXPECT_EQ(differing, 0);
    const int line = scale.Whole();
    for (int k = 1; k <= line; ++k) {
        EXPECT_EQ(screen.PixelAt(left - k, top + image.Height() / 2), kFloatingBorderColor);
        EXPECT_EQ(screen.PixelAt(left + image.Width() / 2, top + image.Height() - 1 + k),
                  kFloatingBorderColor);
    }
    EXPECT_NE(screen.PixelAt(left - line - 1, top + image.Height() / 2), kFloatingBorderColor);
    ASSERT_TRUE(driver.Stop());
}

// In 120ths: 1.5, 1.75, 2 and 3.
INSTANTIATE_TEST_SUITE_P(Scales, HighDensityHintTest, ::testing::Values(180, 210, 240, 360));

// A window that moves to a screen of another density is told by its display and draws
// itself again at that scale, with the same frame; back at the first scale it is the
// picture it was.
TEST(HighDensityScaleChangeTest, AWindowDrawsAgainAtItsNewScale) {
    ShotRunner runner(2);
    HeadlessDisplay& screen = runner.Screen();
    const NativeWindowId id = runner.MainWindowId();
    const BRect frame = screen.Window(id)->frame;
    const HeadlessImage before = screen.WindowImage(id);
    ASSERT_EQ(before.Width(), 1576);

    screen.SetWindowScale(id, 3);
    ASSERT_TRUE(runner.WaitUntilIdle());
    const HeadlessImage dense = screen.WindowImage(id);
    EXPECT_EQ(dense.Width(), 3 * 788);
    EXPECT_EQ(dense.Height(), 3 * 549);
    EXPECT_EQ(screen.Window(id)->frame, frame);

    screen.SetWindowScale(id, 2);
    ASSERT_TRUE(runner.WaitUntilIdle());
    EXPECT_EQ(screen.Window(id)->frame, frame);
    const HeadlessImage after = screen.WindowImage(id);
    ASSERT_EQ(after.Width(), before.Width());
    EXPECT_TRUE(after.Pixels() == before.Pixels());
}

// At a fractional scale the frames stay whole device pixels (788 × 549 at 1.5 is
// 1182 × 824), and what the window's updates drew piece by piece (a push, a page's fields
// filled in, a tab) is what it draws when it draws everything at once.
TEST(FractionalScaleTest, UpdatesDrawWhatAWholeRedrawDraws) {
    for (int units : {150, 180, 210}) {
        const PixelScale scale = PixelScale::FromUnits(units);
        ShotRunner runner(scale);
        HeadlessDisplay& screen = runner.Screen();
        const NativeWindowId id = runner.MainWindowId();
        std::string error;
        ASSERT_TRUE(runner.Perform(Press("He"), &error)) << error;
        ASSERT_TRUE(runner.Perform(Press("Fe"), &error)) << error;
        const HeadlessImage updated = screen.WindowImage(id);
        EXPECT_EQ(updated.Width(), scale.ToDevice(788)) << units;
        EXPECT_EQ(updated.Height(), scale.ToDevice(549)) << units;
        // Another scale and back: everything is drawn again.
        screen.SetWindowScale(id, 2);
        ASSERT_TRUE(runner.WaitUntilIdle());
        screen.SetWindowScale(id, scale);
        ASSERT_TRUE(runner.WaitUntilIdle());
        const HeadlessImage whole = screen.WindowImage(id);
        ASSERT_EQ(whole.Width(), updated.Width()) << units;
        EXPECT_TRUE(whole.Pixels() == updated.Pixels()) << units;
    }
}

TEST(ShotScaleOptionTest, ScaleIsFromOneToThreeAnywhereOnceAmongTheActions) {
    struct Case {
        std::vector<std::string> arguments;
        bool valid;
        double scale;
        size_t actions;
    } cases[] = {
        {{"--press", "He"}, true, 1, 1},
        {{"--scale", "2", "--press", "He"}, true, 2, 1},
        {{"--press", "He", "--scale", "3", "--shot", "he.png"}, true, 3, 2},
        {{"--press", "--scale"}, true, 1, 1}, // a label, not the option
        {{"--scale", "1", "--press", "H"}, true, 1, 1},
        {{"--scale", "0", "--press", "H"}, false, 0, 0},
        {{"--scale", "4", "--press", "H"}, false, 0, 0},
        {{"--scale", "1.5", "--press", "H"}, true, 1.5, 1},
        {{"--scale", "1.25", "--press", "H"}, true, 1.25, 1},
        {{"--scale", "1.75", "--press", "H"}, true, 1.75, 1},
        {{"--scale", "3.0", "--press", "H"}, true, 3, 1},
        {{"--scale", "0.99", "--press", "H"}, false, 0, 0},
        {{"--scale", "3.01", "--press", "H"}, false, 0, 0},
        {{"--scale", "1,5", "--press", "H"}, false, 0, 0},
        {{"--scale", "nan", "--press", "H"}, false, 0, 0},
        {{"--scale", "1.5x", "--press", "H"}, false, 0, 0},
        {{"--scale", "-2", "--press", "H"}, false, 0, 0},
        {{"--press", "H", "--scale"}, false, 0, 0},
        {{"--scale", "2", "--scale", "2", "--press", "H"}, false, 0, 0},
        {{"--scale", "2"}, false, 0, 0}, // and no action
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.arguments)
            joined += a + " ";
        PixelScale scale = 1;
        std::vector<ShotAction> actions;
        std::string error;
        ASSERT_EQ(ParseShotCommandLine(c.arguments, &scale, &actions, &error), c.valid) << joined;
        if (!c.valid) {
            EXPECT_FALSE(error.empty()) << joined;
            continue;
        }
        EXPECT_EQ(scale.Value(), c.scale) << joined;
        EXPECT_EQ(actions.size(), c.actions) << joined;
    }
}

// A 1366 × 768 screen at a desktop scale of 2 is 683 × 384 logical pixels, too small for
// the main window: it takes the largest scale at which it fits (549 × 167/120 is 764 device
// pixels high), lies wholly on the screen, takes clicks, and its alert follows its scale.
TEST(SmallScreenTest, TheMainWindowTakesTheLargestScaleThatFits) {
    ShotRunner runner(2, 683, 384);
    std::string error;
    ASSERT_TRUE(runner.Perform(Press("He"), &error)) << error;
    HeadlessDisplay& screen = runner.Screen();
    const NativeWindowId main = runner.MainWindowId();
    const PixelScale fitted = PixelScale::FromUnits(167);
    EXPECT_EQ(screen.WindowScale(main), fitted);
    const HeadlessImage window = screen.WindowImage(main);
    EXPECT_EQ(window.Width(), fitted.ToDevice(788));
    EXPECT_EQ(window.Height(), fitted.ToDevice(549));
    const BRect frame = screen.Window(main)->frame;
    const HeadlessImage shown = screen.ScreenImage();
    ASSERT_EQ(shown.Width(), 1366);
    ASSERT_EQ(shown.Height(), 768);
    const int left = PixelScale(2).ToDevice(int(frame.left));
    const int top = PixelScale(2).ToDevice(int(frame.top));
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + window.Width(), 1366);
    EXPECT_LE(top + window.Height(), 768);
    // Its last row and column are on the screen as drawn.
    for (int x : {0, window.Width() / 2, window.Width() - 1})
        EXPECT_EQ(shown.PixelAt(left + x, top + window.Height() - 1),
                  window.PixelAt(x, window.Height() - 1))
            << x;
    EXPECT_NE(runner.Dump().find("Helium"), std::string::npos) << "the push reached He";

    ASSERT_TRUE(runner.Perform(Press("About"), &error)) << error;
    const std::vector<ShotRunner::ScreenWindow> windows = runner.WindowsFrontToBack();
    ASSERT_FALSE(windows.empty());
    ASSERT_NE(windows.front().id, main) << "no alert";
    EXPECT_EQ(screen.WindowScale(windows.front().id), fitted);
    EXPECT_TRUE(runner.Perform(Press("Thanks..."), &error)) << error;
}

} // namespace
