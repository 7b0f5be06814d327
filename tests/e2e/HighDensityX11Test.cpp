// The program on an X server whose desktop asks for a scale of 2 or 3 (Xft.dpi 192 or 288,
// as desktops set it on high-density screens), against atomarium-shot at the same scale.
#include "tests/HalfSizeLikeness.h"
#include "tests/e2e/AtomariumX11Fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The logical frame (left, top, right, bottom) of the first window of `className` in a
// dump of the tool; false when there is none.
bool WindowFrame(const std::string& dump, const std::string& className, double frame[4]) {
    const size_t at = dump.find("\"class\":\"" + className + "\"");
    if (at == std::string::npos)
        return false;
    const size_t start = dump.find("\"frame\":[", at);
    return start != std::string::npos &&
           std::sscanf(dump.c_str() + start, "\"frame\":[%lf,%lf,%lf,%lf]", &frame[0], &frame[1],
                       &frame[2], &frame[3]) == 4;
}

// At a desktop scale of 2 and of 3 (Xft.dpi 192 and 288).
class HighDensityX11Test : public AtomariumX11Fixture, public ::testing::WithParamInterface<int> {
protected:
    HighDensityX11Test() { fOptions.scale = GetParam(); }

    // The tool's picture of the main window after `arguments`, at `scale`, and where its
    // pointer ended (screen coordinates, unscaled).
    RgbImage ToolRun(std::vector<std::string> arguments, int scale, const std::string& name,
                     double* pointerX = nullptr, double* pointerY = nullptr) {
        const std::string path = fDir + name + ".png";
        arguments.insert(arguments.begin(), {"--scale", std::to_string(scale)});
        arguments.insert(arguments.end(), {"--dump", "-", "--shot", path});
        const std::string dump = RunTool(arguments);
        double x = 0, y = 0;
        EXPECT_EQ(std::sscanf(dump.c_str(), "{\"pointer\":[%lf,%lf]", &x, &y), 2) << dump;
        if (pointerX && pointerY) {
            *pointerX = x;
            *pointerY = y;
        }
        RgbImage picture;
        std::string error;
        EXPECT_TRUE(RgbImage::ReadPng(path, &picture, &error)) << error;
        return picture;
    }
};

// The set-up has seen the first frame on the screen equal to the tool's at that scale.
TEST_P(HighDensityX11Test, TheWindowIsScaleTimesAsLargeInDevicePixelsAtScaleTimesItsPlace) {
    const int n = GetParam();
    XInspector::Geometry geometry;
    ASSERT_TRUE(fX.GeometryOf(fWindow, &geometry));
    EXPECT_EQ(geometry.width, n == 2 ? 1576 : 2364);
    EXPECT_EQ(geometry.height, n == 2 ? 1098 : 1647);
    EXPECT_EQ(geometry.x, n * kContentLeft);
    EXPECT_EQ(geometry.y, n * kContentTop);
    EXPECT_EQ(fStartImage.Width(), n * kContentWidth);
}

// A click where the tool clicks, in device pixels on the server: the screen shows the
// tool's picture at the same scale pixel for pixel, and at scale 2 that picture, halved,
// looks like the scale-1 one.
TEST_P(HighDensityX11Test, AfterAClickTheScreenIsTheToolsPictureAndHalvedTheScaleOneOne) {
    const int n = GetParam();
    double x = 0, y = 0;
    const RgbImage expected = ToolRun({"--press", "He"}, n, "helium", &x, &y);
    ASSERT_EQ(expected.Width(), n * kContentWidth);
    const XInspector::Geometry content = Content();
    const ShellCommand::Result done =
        Xdotool("mousemove " + std::to_string(content.x + int(n * (x - kContentLeft))) + " " +
                std::to_string(content.y + int(n * (y - kContentTop))) + " click 1");
    ASSERT_EQ(done.status, 0) << done.output;
    const RgbImage::Difference difference = WaitForContent(expected, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("helium");

    // The likeness is that of a picture shown at half its size.
    if (n != 2)
        return;
    const RgbImage plain = ToolRun({"--press", "He"}, 1, "helium-1x");
    ASSERT_EQ(plain.Width(), kContentWidth);
    const auto rgb = [](const RgbImage& image) {
        return [&image](int px, int py) {
            const uint8_t* p = image.PixelAt(px, py);
            return half_size::Rgb{p[0], p[1], p[2]};
        };
    };
    const half_size::Likeness likeness =
        half_size::Compare(plain.Width(), plain.Height(), rgb(fLastGrab), rgb(plain));
    EXPECT_TRUE(likeness.LooksAlike()) << likeness;
}

// The hint follows its parent: on the server it is a window of N times its size at N
// times its place, and the screen shows what the tool shows at scale N. The moves go into the
// window beside the table, then onto the table and within it, which brings the hint up.
TEST_P(HighDensityX11Test, TheHintIsDrawnAtItsParentsScale) {
    const int n = GetParam();
    constexpr int kMoves[3][2] = {{400, 368}, {600, 50}, {601, 51}};
    std::vector<std::string> arguments = {"--scale", std::to_string(n)};
    for (const auto& move : kMoves)
        arguments.insert(arguments.end(),
                         {"--move", std::to_string(move[0]) + "," + std::to_string(move[1])});
    const std::string path = fDir + "hint.png";
    arguments.insert(arguments.end(), {"--wait", "400", "--dump", "-", "--screen", path});
    const std::string dump = RunTool(arguments);
    double frame[4];
    ASSERT_TRUE(WindowFrame(dump, "VEKTipsWindow", frame)) << "the tool showed no hint";
    const double left = frame[0], top = frame[1], right = frame[2], bottom = frame[3];
    RgbImage screen;
    std::string error;
    ASSERT_TRUE(RgbImage::ReadPng(path, &screen, &error)) << error;
    const RgbImage shown =
        screen.Crop(n * kContentLeft, n * kContentTop, n * kContentWidth, n * kContentHeight);

    ASSERT_TRUE(WaitUntil([&] { return fX.FocusedWindow() == fWindow; }, kFrameTimeout))
        << "the main window does not have the focus, which the hint needs";
    for (const auto& move : kMoves)
        ASSERT_NO_FATAL_FAILURE(PointerTo(move[0], move[1]));
    unsigned long hint = 0;
    ASSERT_TRUE(WaitUntil([&] { return (hint = OtherProgramWindow()) != 0; }, kFrameTimeout))
        << "the hint did not open";
    const RgbImage::Difference difference = WaitForContent(shown, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << "the hint: " << difference.Describe() << Keep("hint");

    // The headless display places windows at whole logical pixels.
    XInspector::Geometry geometry;
    ASSERT_TRUE(fX.GeometryOf(hint, &geometry));
    EXPECT_EQ(geometry.x, n * int(std::lround(left)));
    EXPECT_EQ(geometry.y, n * int(std::lround(top)));
    EXPECT_EQ(geometry.width, n * int(std::lround(right - left + 1)));
    EXPECT_EQ(geometry.height, n * int(std::lround(bottom - top + 1)));
}

// The About alert follows the main window too: a window of N times its size, showing what
// the tool shows at scale N.
TEST_P(HighDensityX11Test, TheAlertIsDrawnAtItsParentsScale) {
    const int n = GetParam();
    const std::string path = fDir + "about.png";
    const std::string dump = RunTool(
        {"--scale", std::to_string(n), "--press", "About", "--dump", "-", "--screen", path});
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(dump.c_str(), "{\"pointer\":[%lf,%lf]", &x, &y), 2) << dump;
    double frame[4];
    ASSERT_TRUE(WindowFrame(dump, "BAlert", frame)) << "the tool showed no alert";
    const double left = frame[0], top = frame[1], right = frame[2], bottom = frame[3];
    RgbImage screen;
    std::string error;
    ASSERT_TRUE(RgbImage::ReadPng(path, &screen, &error)) << error;
    const int width = n * int(right - left + 1), height = n * int(bottom - top + 1);
    const RgbImage shown = screen.Crop(n * int(left), n * int(top), width, height);
    ASSERT_FALSE(shown.IsEmpty());

    PointerTo(int(x) - kContentLeft, int(y) - kContentTop, true);
    unsigned long alert = 0;
    ASSERT_TRUE(WaitUntil([&] { return (alert = OtherProgramWindow()) != 0; }, kFrameTimeout))
        << "the alert did not open";
    XInspector::Geometry geometry;
    ASSERT_TRUE(WaitUntil(
        [&] { return fX.GeometryOf(alert, &geometry) && geometry.width == width; }, kFrameTimeout))
        << "the alert is " << geometry.width << " x " << geometry.height;
    EXPECT_EQ(geometry.height, height);
    const RgbImage::Difference difference =
        WaitForScreen(geometry.x, geometry.y, shown, kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << "the alert: " << difference.Describe() << Keep("about");
}

// The desktop's scale changes while the program runs (Xft.dpi set again, as xrdb -merge
// does): the window keeps its logical place and size, takes the device size of the new
// scale and draws everything again at it, whatever it showed, and back again.
TEST_P(HighDensityX11Test, ANewDesktopScaleRedrawsTheWindowAtIt) {
    const int n = GetParam();
    double x = 0, y = 0;
    const RgbImage scaled = ToolRun({"--press", "He"}, n, "helium", &x, &y);
    const RgbImage plain = ToolRun({"--press", "He"}, 1, "helium-1x");
    const XInspector::Geometry content = Content();
    const ShellCommand::Result done =
        Xdotool("mousemove " + std::to_string(content.x + int(n * (x - kContentLeft))) + " " +
                std::to_string(content.y + int(n * (y - kContentTop))) + " click 1");
    ASSERT_EQ(done.status, 0) << done.output;
    ASSERT_EQ(WaitForContent(scaled, kFrameTimeout).count, 0) << Keep("helium");

    struct Step {
        int scale;
        const RgbImage& picture;
    };
    for (const Step& step : {Step{1, plain}, Step{n, scaled}}) {
        ASSERT_TRUE(fX.SetResources("Xft.dpi:\t" + std::to_string(96 * step.scale) + "\n"));
        fOptions.scale = step.scale;
        XInspector::Geometry geometry;
        ASSERT_TRUE(WaitUntil(
            [&] {
                return fX.GeometryOf(fWindow, &geometry) &&
                       geometry.width == step.scale * kContentWidth;
            },
            kFrameTimeout))
            << "at scale " << step.scale << " the window is " << geometry.width << " x "
            << geometry.height;
        EXPECT_EQ(geometry.height, step.scale * kContentHeight);
        EXPECT_EQ(geometry.x, step.scale * kContentLeft);
        EXPECT_EQ(geometry.y, step.scale * kContentTop);
        const RgbImage::Difference difference = WaitForContent(step.picture, kFrameTimeout);
        ASSERT_EQ(difference.count, 0) << "at scale " << step.scale << ": " << difference.Describe()
                                       << Keep("rescaled-" + std::to_string(step.scale));
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, HighDensityX11Test, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Scale" + std::to_string(info.param);
                         });

} // namespace
