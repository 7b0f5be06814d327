// The program on an X server whose desktop asks for a fractional scale (Xft.dpi 120, 144
// and 168, what desktops write for 125, 150 and 175 %), and on screens too small for the
// window at the desktop's scale, against atomarium-shot at the scale the window takes.
#include "tests/e2e/AtomariumX11Fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>

namespace {

struct ScaleCase {
    int units;         // 120ths
    int width, height; // the main window's content on the server
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.units << "/120";
}

class FractionalScaleX11Test : public AtomariumX11Fixture,
                               public ::testing::WithParamInterface<ScaleCase> {
protected:
    FractionalScaleX11Test() { fOptions.scale = PixelScale::FromUnits(GetParam().units); }
};

// The set-up has seen the first frame on the screen equal to the tool's at that scale.
TEST_P(FractionalScaleX11Test, TheWindowHasTheScaledSizeAtTheScaledPlace) {
    const PixelScale s = fOptions.scale;
    XInspector::Geometry geometry;
    ASSERT_TRUE(fX.GeometryOf(fWindow, &geometry));
    EXPECT_EQ(geometry.width, GetParam().width);
    EXPECT_EQ(geometry.height, GetParam().height);
    EXPECT_EQ(geometry.x, s.ToDevice(kContentLeft));
    EXPECT_EQ(geometry.y, s.ToDevice(kContentTop));
    EXPECT_EQ(fStartImage.Width(), GetParam().width);
}

// A click on the last device pixel of a button (He, at 620..645 x 65..90 in the window)
// presses it: the screen then shows what the tool shows after a click on the button's
// last logical pixel, and a click on the first device pixel past it presses nothing.
TEST_P(FractionalScaleX11Test, TheLastDevicePixelOfAButtonBelongsToIt) {
    const PixelScale s = fOptions.scale;
    const XInspector::Geometry content = Content();
    const auto click = [&](int deviceX, int deviceY) {
        const ShellCommand::Result done =
            Xdotool("mousemove " + std::to_string(content.x + deviceX) + " " +
                    std::to_string(content.y + deviceY) + " click 1");
        ASSERT_EQ(done.status, 0) << done.output;
    };

    const RgbImage outside = ToolPicture({"--click", "646,91"}, "outside");
    click(s.ToDevice(646), s.ToDevice(91));
    RgbImage::Difference difference = WaitForContent(outside, kFrameTimeout);
    ASSERT_EQ(difference.count, 0)
        << "past the button: " << difference.Describe() << Keep("outside");

    const RgbImage pressed = ToolPicture({"--click", "645,90"}, "pressed");
    ASSERT_GT(pressed.CompareWith(outside).count, 0) << "the click shows nothing of its own";
    click(s.ToDevice(646) - 1, s.ToDevice(91) - 1);
    difference = WaitForContent(pressed, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << "on the button: " << difference.Describe() << Keep("pressed");
}

INSTANTIATE_TEST_SUITE_P(Scales, FractionalScaleX11Test,
                         ::testing::Values(ScaleCase{150, 985, 686}, ScaleCase{180, 1182, 824},
                                           ScaleCase{210, 1379, 961}, ScaleCase{240, 1576, 1098}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                             return "Units" + std::to_string(info.param.units);
                         });

// The desktop's scale changes from one fraction to others while the program runs: the
// window keeps its logical place and size and draws again at each.
class FractionalRescaleX11Test : public AtomariumX11Fixture {
protected:
    FractionalRescaleX11Test() { fOptions.scale = PixelScale::FromUnits(180); }
};

TEST_F(FractionalRescaleX11Test, ANewFractionalDesktopScaleRedrawsTheWindowAtIt) {
    for (const int dpi : {120, 168}) {
        const PixelScale s = PixelScale::FromUnits(dpi * 120 / 96);
        fOptions.scale = s;
        const RgbImage expected = ToolPicture({}, "at-" + std::to_string(dpi));
        ASSERT_TRUE(fX.SetResources("Xft.dpi:\t" + std::to_string(dpi) + "\n"));
        XInspector::Geometry geometry;
        ASSERT_TRUE(WaitUntil(
            [&] {
                return fX.GeometryOf(fWindow, &geometry) &&
                       geometry.width == s.ToDevice(kContentWidth);
            },
            kFrameTimeout))
            << "at Xft.dpi " << dpi << " the window is " << geometry.width << " x "
            << geometry.height;
        EXPECT_EQ(geometry.height, s.ToDevice(kContentHeight));
        EXPECT_EQ(geometry.x, s.ToDevice(kContentLeft));
        EXPECT_EQ(geometry.y, s.ToDevice(kContentTop));
        const RgbImage::Difference difference = WaitForContent(expected, kFrameTimeout);
        ASSERT_EQ(difference.count, 0) << "at Xft.dpi " << dpi << ": " << difference.Describe()
                                       << Keep("at-" + std::to_string(dpi));
    }
}

// A screen too small for the window at the desktop's scale: the window takes the largest
// scale at which it fits the work area, the window manager's frame included, and opens
// where it lies wholly on it. (A framed window larger than the work area even at 1 keeps
// its title bar on it; its content is then partly off the screen, which the first-frame
// check here cannot see, and the model's tests cover it.)
struct FitCase {
    const char* name;
    int screenWidth, screenHeight, dpi;
    bool windowManager;
    // A work area the test sets itself, as a panel's manager would (x, y, width, height);
    // all 0: none.
    int workArea[4];
    // The scale the window takes, in 120ths, and where its content opens in device pixels;
    // under a window manager, whose frame is as its theme makes it, units 0 and x, y -1:
    // the largest scale at which the framed window fits, anywhere the frame is on the work
    // area.
    int units;
    int x, y;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitX11Test : public AtomariumX11Fixture, public ::testing::WithParamInterface<FitCase> {
protected:
    FitX11Test() {
        const FitCase& c = GetParam();
        fOptions.scale = PixelScale::FromUnits(c.units > 0 ? c.units : c.dpi * 120 / 96);
        fOptions.dpi = c.dpi;
        fOptions.screenWidth = c.screenWidth;
        fOptions.screenHeight = c.screenHeight;
        fOptions.windowManager = c.windowManager;
    }

    void SetUp() override {
        const int* area = GetParam().workArea;
        fBeforeStart = [this, area] {
            if (area[2] > 0) {
                ASSERT_TRUE(fX.SetWorkArea(area[0], area[1], area[2], area[3]));
            }
            if (GetParam().units == 0) {
                ASSERT_NO_FATAL_FAILURE(ScaleForTheManagersFrame());
            }
        };
        AtomariumX11Fixture::SetUp();
    }

    // The work area as the window manager or the test set it, else the screen: left, top,
    // right, bottom in device pixels.
    std::array<long, 4> WorkArea() {
        const std::vector<long> area = fX.Cardinals(0, "_NET_WORKAREA");
        if (area.size() < 4)
            return {0, 0, GetParam().screenWidth, GetParam().screenHeight};
        return {area[0], area[1], area[0] + area[2], area[1] + area[3]};
    }

    // The scale the window must take in the frame the manager gives a window like it: the
    // largest, from the desktop's down to 1, at which content and frame fit the work area.
    void ScaleForTheManagersFrame() {
        const std::optional<WindowManagerProcess::Frame> frame =
            WindowManagerProcess::FixedWindowFrame(fServer.Name(), kContentWidth, kContentHeight,
                                                   kFrameTimeout);
        ASSERT_TRUE(frame.has_value()) << "the window manager tells no frame";
        fFrame = *frame;
        const std::array<long, 4> area = WorkArea();
        int units = GetParam().dpi * 120 / 96;
        for (; units > 120; --units) {
            const PixelScale s = PixelScale::FromUnits(units);
            if (s.ToDevice(kContentWidth) + fFrame.left + fFrame.right <= area[2] - area[0] &&
                s.ToDevice(kContentHeight) + fFrame.top + fFrame.bottom <= area[3] - area[1])
                break;
        }
        fOptions.scale = PixelScale::FromUnits(units);
    }

    WindowManagerProcess::Frame fFrame{};
};

// The set-up has seen the first frame on the screen equal to the tool's at the scale
// the window took.
TEST_P(FitX11Test, TheWindowTakesTheLargestScaleThatFitsAndLiesOnTheWorkArea) {
    const FitCase& c = GetParam();
    const PixelScale s = fOptions.scale;
    XInspector::Geometry geometry;
    ASSERT_TRUE(fX.GeometryOf(fWindow, &geometry));
    EXPECT_EQ(geometry.width, s.ToDevice(kContentWidth));
    EXPECT_EQ(geometry.height, s.ToDevice(kContentHeight));
    if (c.x >= 0) {
        EXPECT_EQ(geometry.x, c.x);
        EXPECT_EQ(geometry.y, c.y);
    }
    // The frame as the manager tells it on the window: the one the scale was found for.
    std::vector<long> frame = fX.Cardinals(fWindow, "_NET_FRAME_EXTENTS");
    if (!c.windowManager)
        frame = {0, 0, 0, 0};
    ASSERT_EQ(frame.size(), 4u);
    if (c.units == 0) {
        EXPECT_EQ(frame, (std::vector<long>{fFrame.left, fFrame.right, fFrame.top, fFrame.bottom}));
    }
    const long left = geometry.x - frame[0], right = geometry.x + geometry.width + frame[1];
    const long top = geometry.y - frame[2], bottom = geometry.y + geometry.height + frame[3];
    // Each way, the framed window within the work area where it fits, else from its start.
    const std::array<long, 4> area = WorkArea();
    if (right - left <= area[2] - area[0]) {
        EXPECT_GE(left, area[0]);
        EXPECT_LE(right, area[2]);
    } else {
        EXPECT_EQ(left, area[0]);
    }
    if (bottom - top <= area[3] - area[1]) {
        EXPECT_GE(top, area[1]);
        EXPECT_LE(bottom, area[3]);
    } else {
        EXPECT_EQ(top, area[1]) << "the title bar on the work area";
    }
    std::cout << c.name << ": " << s.Units() << "/120, frame " << left << ", " << top << " to "
              << right << ", " << bottom << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FitX11Test,
    ::testing::Values(
        // 1576 x 1098 at 2 is too tall, and openbox's title bar takes more.
        FitCase{"Openbox1366x768At2", 1366, 768, 192, true, {0, 0, 0, 0}, 0, -1, -1},
        // Without a window manager the screen is the work area: 167/120 gives 1097 x 764,
        // moved up to fit.
        FitCase{"Bare1366x768At2", 1366, 768, 192, false, {0, 0, 0, 0}, 167, 10, 4},
        // A panel along the top leaves 700 pixels: 153/120 gives 1005 x 700 below it.
        FitCase{"Panel1366x768At2", 1366, 768, 192, false, {0, 68, 1366, 700}, 153, 10, 68},
        // At 1 the framed window fits but not where it asks to be: it moves left onto the
        // screen.
        FitCase{"Openbox792x600At1", 792, 600, 96, true, {0, 0, 0, 0}, 0, -1, -1}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

} // namespace
