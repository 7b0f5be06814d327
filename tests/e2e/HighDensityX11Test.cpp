// The program on an X server whose desktop asks for a scale of 2 (Xft.dpi 192, as desktops
// set it on high-density screens), against atomarium-shot at the same scale.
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

class HighDensityX11Test : public AtomariumX11Fixture {
protected:
    HighDensityX11Test() { fOptions.scale = 2; }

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

// The set-up has seen the first frame on the screen equal to the tool's at scale 2.
TEST_F(HighDensityX11Test, TheWindowIsTwiceAsLargeInDevicePixelsAtTwiceItsPlace) {
    XInspector::Geometry geometry;
    ASSERT_TRUE(fX.GeometryOf(fWindow, &geometry));
    EXPECT_EQ(geometry.width, 1576);
    EXPECT_EQ(geometry.height, 1098);
    EXPECT_EQ(geometry.x, 2 * kContentLeft);
    EXPECT_EQ(geometry.y, 2 * kContentTop);
    EXPECT_EQ(fStartImage.Width(), 1576);
}

// A click where the tool clicks, in device pixels on the server: the screen shows the
// tool's scale-2 picture pixel for pixel, and that picture, halved, looks like the
// scale-1 one.
TEST_F(HighDensityX11Test, AfterAClickTheScreenIsTheScaleTwoPictureAndHalvedTheScaleOneOne) {
    double x = 0, y = 0;
    const RgbImage expected = ToolRun({"--press", "He"}, 2, "helium", &x, &y);
    ASSERT_EQ(expected.Width(), 1576);
    const XInspector::Geometry content = Content();
    const ShellCommand::Result done =
        Xdotool("mousemove " + std::to_string(content.x + int(2 * (x - kContentLeft))) + " " +
                std::to_string(content.y + int(2 * (y - kContentTop))) + " click 1");
    ASSERT_EQ(done.status, 0) << done.output;
    const RgbImage::Difference difference = WaitForContent(expected, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("helium");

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

// The hint follows its parent: on the server it is a window of twice its size at twice
// its place, and the screen shows what the tool shows at scale 2. The moves go into the
// window beside the table, then onto the table and within it, which brings the hint up.
TEST_F(HighDensityX11Test, TheHintIsDrawnAtItsParentsScale) {
    constexpr int kMoves[3][2] = {{400, 368}, {600, 50}, {601, 51}};
    std::vector<std::string> arguments = {"--scale", "2"};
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
        screen.Crop(2 * kContentLeft, 2 * kContentTop, 2 * kContentWidth, 2 * kContentHeight);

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
    EXPECT_EQ(geometry.x, 2 * int(std::lround(left)));
    EXPECT_EQ(geometry.y, 2 * int(std::lround(top)));
    EXPECT_EQ(geometry.width, 2 * int(std::lround(right - left + 1)));
    EXPECT_EQ(geometry.height, 2 * int(std::lround(bottom - top + 1)));
}

// The About alert follows the main window too: a window of twice its size, showing what
// the tool shows at scale 2.
TEST_F(HighDensityX11Test, TheAlertIsDrawnAtItsParentsScale) {
    const std::string path = fDir + "about.png";
    const std::string dump =
        RunTool({"--scale", "2", "--press", "About", "--dump", "-", "--screen", path});
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(dump.c_str(), "{\"pointer\":[%lf,%lf]", &x, &y), 2) << dump;
    double frame[4];
    ASSERT_TRUE(WindowFrame(dump, "BAlert", frame)) << "the tool showed no alert";
    const double left = frame[0], top = frame[1], right = frame[2], bottom = frame[3];
    RgbImage screen;
    std::string error;
    ASSERT_TRUE(RgbImage::ReadPng(path, &screen, &error)) << error;
    const int width = 2 * int(right - left + 1), height = 2 * int(bottom - top + 1);
    const RgbImage shown = screen.Crop(2 * int(left), 2 * int(top), width, height);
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

} // namespace
