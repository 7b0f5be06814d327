// The About alert on a real X server, with and without a window manager: a dialog that
// stands over the main window, blocks it without freezing the program, and shows what the
// headless run shows.

#include "tests/e2e/AtomariumX11Fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The parts of the headless tool's dump that the test steers by.
struct HeadlessStep {
    double pointerX = 0, pointerY = 0; // on the screen
    bool alertUp = false;
    int alertLeft = 0, alertTop = 0, alertWidth = 0, alertHeight = 0;
    std::string dump;
};

HeadlessStep ParseDump(const std::string& line) {
    HeadlessStep step;
    step.dump = line;
    std::sscanf(line.c_str(), "{\"pointer\":[%lf,%lf]", &step.pointerX, &step.pointerY);
    const size_t alert = line.find("\"class\":\"BAlert\"");
    if (alert != std::string::npos) {
        double left = 0, top = 0, right = 0, bottom = 0;
        const size_t frame = line.find("\"frame\":[", alert);
        if (frame != std::string::npos &&
            std::sscanf(line.c_str() + frame, "\"frame\":[%lf,%lf,%lf,%lf]", &left, &top, &right,
                        &bottom) == 4) {
            step.alertUp = true;
            step.alertLeft = int(left);
            step.alertTop = int(top);
            // A frame's right and bottom edges are pixels of it.
            step.alertWidth = int(right - left) + 1;
            step.alertHeight = int(bottom - top) + 1;
        }
    }
    return step;
}

class DialogTest : public AtomariumX11Fixture, public ::testing::WithParamInterface<bool> {
protected:
    DialogTest() { fOptions.windowManager = GetParam(); }

    void Click(int screenX, int screenY) {
        const ShellCommand::Result done = Xdotool("mousemove " + std::to_string(screenX) + " " +
                                                  std::to_string(screenY) + " click 1");
        ASSERT_EQ(done.status, 0) << done.output;
    }

    // Where the main window's pointer position of the headless run is on this screen.
    void ClickAsHeadless(const HeadlessStep& step) {
        const XInspector::Geometry content = Content();
        Click(content.x + int(step.pointerX) - kContentLeft,
              content.y + int(step.pointerY) - kContentTop);
    }
};

TEST_P(DialogTest, AlertStandsOverTheMainWindowAndBlocksItWithoutFreezingTheProgram) {
    // The headless run of the same steps: its pictures and where its pointer went.
    const std::vector<std::vector<std::string>> steps = {{"--press", "About"},
                                                         {"--press", "He"},
                                                         {"--press", "Thanks..."},
                                                         {"--move", "400,368"},
                                                         {"--press", "He"}};
    std::vector<std::string> arguments;
    for (size_t i = 0; i < steps.size(); i++) {
        arguments.insert(arguments.end(), steps[i].begin(), steps[i].end());
        arguments.insert(arguments.end(),
                         {"--dump", "-", "--screen", fDir + "step" + std::to_string(i) + ".png"});
    }
    std::vector<HeadlessStep> headless;
    for (const std::string& line : ShellCommand::Lines(RunTool(arguments)))
        headless.push_back(ParseDump(line));
    ASSERT_EQ(headless.size(), steps.size());
    ASSERT_TRUE(headless[0].alertUp);
    // The alert blocks the press of He; it lands once the alert has gone.
    ASSERT_EQ(headless[2].dump.find("\"text\":\"Helium\""), std::string::npos);
    ASSERT_TRUE(!headless[2].alertUp && !headless[3].alertUp);
    ASSERT_NE(headless[4].dump.find("\"text\":\"Helium\""), std::string::npos);
    std::vector<RgbImage> screens(steps.size());
    for (size_t i = 0; i < steps.size(); i++) {
        std::string error;
        ASSERT_TRUE(
            RgbImage::ReadPng(fDir + "step" + std::to_string(i) + ".png", &screens[i], &error))
            << error;
    }
    const HeadlessStep& about = headless[0];
    const RgbImage alertPicture =
        screens[0].Crop(about.alertLeft, about.alertTop, about.alertWidth, about.alertHeight);
    ASSERT_FALSE(alertPicture.IsEmpty());

    ASSERT_NO_FATAL_FAILURE(ClickAsHeadless(about));
    ASSERT_TRUE(WaitUntil([&] { return OtherProgramWindow() != 0; }, kFrameTimeout))
        << "the alert did not open";
    const unsigned long alert = OtherProgramWindow();

    // What a window manager reads to treat it as a dialog of the main window.
    EXPECT_EQ(fX.AtomNames(alert, "_NET_WM_WINDOW_TYPE"),
              std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    EXPECT_EQ(fX.WindowProperty(alert, "WM_TRANSIENT_FOR"), fWindow);
    const std::vector<std::string> state = fX.AtomNames(alert, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_MODAL"), state.end());
    // An alert has no title of its own; the window list shows the program's name.
    EXPECT_EQ(fX.NetName(alert), "Atomarium");
    EXPECT_FALSE(fX.OverrideRedirect(alert));

    // Centred over the main window, and drawn as the headless alert is.
    XInspector::Geometry placed;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const XInspector::Geometry main = Content();
            return fX.GeometryOf(alert, &placed) && placed.viewable &&
                   std::abs((placed.x + placed.width / 2) - (main.x + main.width / 2)) <= 1 &&
                   std::abs((placed.y + placed.height / 2) - (main.y + main.height / 2)) <= 1;
        },
        kFrameTimeout))
        << "the alert is at " << placed.x << "," << placed.y << " " << placed.width << "x"
        << placed.height << ", the main window's content at " << Content().x << "," << Content().y;
    RgbImage::Difference difference =
        WaitForScreen(placed.x, placed.y, alertPicture, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << "the alert: " << difference.Describe() << Keep("alert");

    if (fOptions.windowManager) {
        // A click on the main window's title bar raises the main window; the alert must
        // come along and stay above it, or the main window looks frozen.
        XInspector::Geometry frame;
        const XInspector::Geometry main = Content();
        ASSERT_TRUE(fX.GeometryOf(fX.TopLevelOf(fWindow), &frame));
        ASSERT_GT(main.y, frame.y) << "the main window has no title bar";
        ASSERT_NO_FATAL_FAILURE(Click(main.x + 100, (frame.y + main.y) / 2));
        ASSERT_TRUE(fWindowManager.WaitUntilIdle(fServer.Name(), kFrameTimeout));
        EXPECT_GT(fX.StackingIndex(alert), fX.StackingIndex(fWindow));
        difference = WaitForScreen(placed.x, placed.y, alertPicture, kFrameTimeout);
        EXPECT_EQ(difference.count, 0)
            << "the alert after the title bar click: " << difference.Describe()
            << Keep("alert-after-title-click");
        EXPECT_GT(fX.StackingIndex(alert), fX.StackingIndex(fWindow));
    }

    // The press of He goes nowhere while the alert is up; the alert's own button works,
    // and the program goes on as before, the press of He not kept back.
    ASSERT_NO_FATAL_FAILURE(ClickAsHeadless(headless[1]));
    ASSERT_NO_FATAL_FAILURE(Click(placed.x + int(headless[2].pointerX) - about.alertLeft,
                                  placed.y + int(headless[2].pointerY) - about.alertTop));
    ASSERT_TRUE(WaitUntil([&] { return OtherProgramWindow() == 0; }, kFrameTimeout))
        << "the alert did not close";
    for (size_t i = 3; i < steps.size(); i++) {
        SCOPED_TRACE("step " + std::to_string(i) + ": " + steps[i][0] + " " + steps[i][1]);
        if (steps[i][0] == "--move")
            ASSERT_NO_FATAL_FAILURE(PointerTo(400, 368));
        else
            ASSERT_NO_FATAL_FAILURE(ClickAsHeadless(headless[i]));
        const RgbImage expected =
            screens[i].Crop(kContentLeft, kContentTop, kContentWidth, kContentHeight);
        difference = WaitForContent(expected, kFrameTimeout);
        ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("step" + std::to_string(i));
    }
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

INSTANTIATE_TEST_SUITE_P(Desktop, DialogTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "UnderAWindowManager" : "OnABareServer");
});

} // namespace
