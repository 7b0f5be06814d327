// The real program as a client of a sway compositor of the test's own, on wlroots'
// headless backend, driven through sway's seat commands and checked against what
// atomarium-shot renders for the same input.

#include "tests/e2e/AppProcess.h"
#include "tests/e2e/ProcessTable.h"
#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/wayland/CompositorTest.h"
#include "tests/wayland/ProtocolLog.h"
#include "tests/wayland/SwayCompositor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

class AtomariumSwayTest : public CompositorTest {
protected:
    SwayCompositor fSway;
    // Lines for sway's configuration after the fixture's own.
    std::string fConfig;
    // The program's environment after the compositor's settings, and whether its
    // standard error goes to a file of its own (errors.log) rather than into its log.
    std::vector<std::string> fSettings;
    bool fSeparateErrors = false;
    // Whether the start-up waits until the output shows the window's first frame as the
    // headless one: not where sway scales the frames it shows.
    bool fFindContent = true;

    bool Screenshot(RgbImage* image, std::string* error) override {
        return fSway.Screenshot(image, error);
    }
    const char* CompositorName() const override { return "sway"; }

    void SetUp() override {
        if (!SwayCompositor::Available())
            GTEST_SKIP() << "sway, grim or wtype is not installed (scripts/setup installs them)";
        ASSERT_NO_FATAL_FAILURE(MakeDirectory());
        std::string error;
        ASSERT_TRUE(fSway.Start(kScreenWidth, kScreenHeight, fScale.Whole(), fConfig,
                                fDir + "sway.log", &error))
            << error;
        ASSERT_NO_FATAL_FAILURE(RunTool({"--shot", fDir + "start.png"}));
        fStartImage = ReadPicture("start.png");

        // A launcher's tokens reach the program only where the test gives them.
        std::vector<std::string> settings = fSway.ClientSettings();
        settings.insert(settings.end(), {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"});
        settings.insert(settings.end(), fSettings.begin(), fSettings.end());
        ASSERT_TRUE(fApp.Start(ATOMARIUM_PATH, settings, fDir + "atomarium.log", &error, {},
                               fSeparateErrors ? fDir + "errors.log" : std::string()))
            << error;
        if (fFindContent) {
            ASSERT_TRUE(FindContent(fStartImage, kStartTimeout))
                << "the program's first frame never showed whole" << Keep("start")
                << "\nthe program said:\n"
                << fApp.Log();
        }
    }

    // Waits until `image` shows whole somewhere on the output, and takes its place as the
    // window content's; false when it does not within `timeout`. Wherever sway puts the
    // window (it floats, as its size is fixed), it is found by its pixels, so the pointer
    // must not be over it.
    bool FindContent(const RgbImage& image, Clock::duration timeout) {
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            std::string error;
            if (fSway.Screenshot(&fLastShot, &error) && fLastShot.Find(image, &fLeft, &fTop))
                return true;
            if (Clock::now() >= deadline || !fApp.Running())
                return false;
            std::this_thread::sleep_for(20ms);
        }
    }

    void TearDown() override {
        fApp.Kill();
        fSway.Stop();
        KeepOrRemoveDirectory();
    }

    void MovePointer(int x, int y) override {
        fPointerX = x;
        fPointerY = y;
        ASSERT_TRUE(fSway.MovePointer(fScale.ToLogical(fLeft) + x, fScale.ToLogical(fTop) + y));
    }

    // A click of the left button at a point in content coordinates.
    void ClickAt(int x, int y) {
        ASSERT_NO_FATAL_FAILURE(MovePointer(x, y));
        ASSERT_TRUE(fSway.Click(1));
    }
};

// A click on an element and one on a page's tab, each as the headless run makes it: the
// output shows the pages filled in, as headless.
TEST_F(AtomariumSwayTest, PushFillsThePages) {
    std::istringstream dumps(
        RunTool({"--press", "He", "--dump", "-", "--shot", fDir + "he.png", "--tab", "Nuclear",
                 "--dump", "-", "--shot", fDir + "nuclear.png"}));
    for (const char* step : {"he", "nuclear"}) {
        SCOPED_TRACE(step);
        int x = 0, y = 0;
        ASSERT_TRUE(NextDumpedPointer(dumps, &x, &y));
        ClickAt(x, y);
        const RgbImage::Difference difference =
            WaitForContent(ReadPicture(std::string(step) + ".png"), kFrameTimeout);
        ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep(step);
    }
}

// Keys from another keyboard of the seat (wtype's), after a click into the group number
// field: the field shows what the same keys give headless.
TEST_F(AtomariumSwayTest, TypedTextShows) {
    std::istringstream dumps(RunTool(
        {"--click", "180,524", "--dump", "-", "--type", "18x", "--shot", fDir + "typed.png"}));
    int x = 0, y = 0;
    ASSERT_TRUE(NextDumpedPointer(dumps, &x, &y));
    ClickAt(x, y);
    const ShellCommand::Result typed = fSway.Wtype("-- 18x");
    ASSERT_EQ(typed.status, 0) << typed.output;
    const RgbImage::Difference difference = WaitForContent(ReadPicture("typed.png"), kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");
}

TEST_F(AtomariumSwayTest, HintOpensWhereItOpensHeadlessAndCloses) {
    CheckTheHint();
}

// SIGTERM ends the program in order, with status 0 and nothing said.
TEST_F(AtomariumSwayTest, TermEndsTheProgramWithStatusZero) {
    MovePointer(300, 140);
    MovePointer(301, 141);
    const int status = EndWith(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << fApp.Log();
    EXPECT_EQ(fApp.Log(), "");
}

// How many windows of the program sway has.
int WindowCount(const SwayCompositor& sway) {
    const std::string tree = sway.Query("get_tree").output;
    int count = 0;
    for (size_t at = tree.find("\"app_id\": \"vnd.kelvor.Atomarium\""); at != std::string::npos;
         at = tree.find("\"app_id\": \"vnd.kelvor.Atomarium\"", at + 1))
        count++;
    return count;
}

// Once the alert has gone, typing goes to the main window again: its focused field takes
// the keys as it does headless.
TEST_F(AtomariumSwayTest, KeysGoToTheMainWindowAfterTheAlert) {
    std::istringstream dumps(
        RunTool({"--click", "180,524", "--dump", "-", "--press", "About", "--dump", "-", "--key",
                 "Escape", "--type", "18", "--shot", fDir + "typed.png"}));
    int fieldX = 0, fieldY = 0, aboutX = 0, aboutY = 0;
    ASSERT_TRUE(NextDumpedPointer(dumps, &fieldX, &fieldY));
    ASSERT_TRUE(NextDumpedPointer(dumps, &aboutX, &aboutY));
    ClickAt(fieldX, fieldY);
    ClickAt(aboutX, aboutY);
    const auto waitForWindows = [&](int count) {
        const Clock::time_point deadline = Clock::now() + kFrameTimeout;
        while (WindowCount(fSway) != count && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return WindowCount(fSway) == count;
    };
    ASSERT_TRUE(waitForWindows(2)) << "no alert";
    ShellCommand::Result typed = fSway.Wtype("-k Escape");
    ASSERT_EQ(typed.status, 0) << typed.output;
    ASSERT_TRUE(waitForWindows(1)) << "the alert stayed";
    typed = fSway.Wtype("-- 18");
    ASSERT_EQ(typed.status, 0) << typed.output;
    const RgbImage::Difference difference = WaitForContent(ReadPicture("typed.png"), kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");
}

// A click on the main window while the alert is up: sway raises the main window and
// gives it the keyboard, but the alert, modal, takes the keys, so it comes back in front
// of it with the keyboard, and the key that answers it is seen doing so.
TEST_F(AtomariumSwayTest, AClickOnTheBlockedWindowBringsTheAlertBack) {
    int aboutX = 0, aboutY = 0, alertLeft = 0, alertTop = 0;
    const RgbImage alert = AboutAlert(&aboutX, &aboutY);
    ASSERT_FALSE(alert.IsEmpty()) << "the headless run showed no alert";
    ClickAt(aboutX, aboutY);
    ASSERT_TRUE(WaitToSee(alert, kFrameTimeout, &alertLeft, &alertTop))
        << "the alert never showed whole" << Keep("alert");
    // The table's top left corner, which the alert does not cover.
    ClickAt(12, 12);
    ASSERT_TRUE(WaitToSee(alert, kFrameTimeout, &alertLeft, &alertTop))
        << "the alert stayed behind the main window" << Keep("alert");
    ShellCommand::Result typed = fSway.Wtype("-k Escape");
    ASSERT_EQ(typed.status, 0) << typed.output;
    const RgbImage::Difference difference = WaitForContent(fStartImage, kFrameTimeout);
    EXPECT_EQ(difference.count, 0)
        << "the alert stayed: " << difference.Describe() << Keep("start");
}

// The primary selection with another client (wl-clipboard's): its text goes in with the
// middle button where it clicks, as typing it does headless, and what the program's user
// selects is served to it.
TEST_F(AtomariumSwayTest, PrimarySelectionGoesBothWays) {
    if (!ShellCommand::Have("wl-copy") || !ShellCommand::Have("wl-paste"))
        GTEST_SKIP() << "wl-clipboard is not installed";
    std::istringstream dumps(RunTool(
        {"--click", "180,524", "--dump", "-", "--type", "Ne", "--shot", fDir + "pasted.png"}));
    int x = 0, y = 0;
    ASSERT_TRUE(NextDumpedPointer(dumps, &x, &y));
    // wl-copy serves from a process of its own, which must not hold the output open.
    const ShellCommand::Result copied = fSway.Client("wl-copy --primary Ne >/dev/null 2>&1");
    ASSERT_EQ(copied.status, 0) << copied.output;
    ClickAt(x, y);
    ASSERT_TRUE(fSway.Click(2));
    const RgbImage::Difference difference =
        WaitForContent(ReadPicture("pasted.png"), kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("pasted");

    ShellCommand::Result typed = fSway.Wtype("-- on");
    ASSERT_EQ(typed.status, 0) << typed.output;
    typed = fSway.Wtype("-M shift -k Home -m shift");
    ASSERT_EQ(typed.status, 0) << typed.output;
    std::string served;
    const Clock::time_point deadline = Clock::now() + kFrameTimeout;
    while ((served = fSway.Client("wl-paste --primary --no-newline").output) != "Neon" &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(served, "Neon");
}

// Lines "level 0" to "level 29", for a text area taller than it shows.
std::string Levels() {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += (i > 0 ? "\nlevel " : "level ") + std::to_string(i);
    return text;
}

// A touchpad's fingers scroll a text area by pixels, a fraction of a wheel's notch, and a
// notch of the wheel by its three lines: the area shows what the same steps show headless.
TEST_F(AtomariumSwayTest, TouchpadScrollsATextAreaByPixels) {
    if (!ShellCommand::Have("wl-copy"))
        GTEST_SKIP() << "wl-clipboard is not installed";
    const std::string text = Levels();
    std::istringstream dumps(RunTool({"--tab",   "Electronic", "--dump", "-",
                                      "--click", "660,480",    "--dump", "-",
                                      "--type",  text,         "--shot", fDir + "full.png",
                                      "--wheel", "0,-0.6",     "--shot", fDir + "fingers.png",
                                      "--wheel", "0,-1",       "--shot", fDir + "notch.png"}));
    int tabX = 0, tabY = 0, areaX = 0, areaY = 0;
    ASSERT_TRUE(NextDumpedPointer(dumps, &tabX, &tabY));
    ASSERT_TRUE(NextDumpedPointer(dumps, &areaX, &areaY));
    ClickAt(tabX, tabY);
    ClickAt(areaX, areaY);
    const ShellCommand::Result copied =
        fSway.Client("wl-copy " + ShellCommand::Quote(text) + " >/dev/null 2>&1");
    ASSERT_EQ(copied.status, 0) << copied.output;
    const ShellCommand::Result pasted = fSway.Wtype("-M ctrl -k v -m ctrl");
    ASSERT_EQ(pasted.status, 0) << pasted.output;
    RgbImage::Difference difference = WaitForContent(ReadPicture("full.png"), kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("full");

    // Six pixels of the fingers are six tenths of a notch.
    ASSERT_TRUE(fSway.Scroll(-6));
    difference = WaitForContent(ReadPicture("fingers.png"), kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("fingers");
    ASSERT_TRUE(fSway.Scroll(-15, -1));
    difference = WaitForContent(ReadPicture("notch.png"), kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("notch");
}

// An output of scale 2, whose scale changes under the running program.
class ScaledSwayTest : public AtomariumSwayTest {
protected:
    ScaledSwayTest() { fScale = 2; }
};

TEST_F(ScaledSwayTest, HintOpensWhereItOpensHeadlessAndCloses) {
    CheckTheHint();
}

// To 1 and back to 2: the window draws at each new scale, sharp (as the headless run at
// that scale, pixel for pixel) at the same logical size, and takes a click where it lands
// at that scale.
TEST_F(ScaledSwayTest, RedrawsAtTheOutputsNewScale) {
    std::istringstream dumps(RunTool(1, {"--shot", fDir + "start-1.png", "--press", "He", "--dump",
                                         "-", "--shot", fDir + "he-1.png"}));
    int x = 0, y = 0;
    ASSERT_TRUE(NextDumpedPointer(dumps, &x, &y));

    // Off the window while it is looked for.
    ASSERT_TRUE(fSway.MovePointer(0, 0));
    ShellCommand::Result changed = fSway.Command("output HEADLESS-1 scale 1");
    ASSERT_EQ(changed.status, 0) << changed.output;
    fScale = 1;
    ASSERT_TRUE(FindContent(ReadPicture("start-1.png"), kFrameTimeout))
        << "the window never showed whole at scale 1" << Keep("start-1");
    ClickAt(x, y);
    RgbImage::Difference difference = WaitForContent(ReadPicture("he-1.png"), kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("he-1");

    ASSERT_TRUE(fSway.MovePointer(0, 0));
    changed = fSway.Command("output HEADLESS-1 scale 2");
    ASSERT_EQ(changed.status, 0) << changed.output;
    fScale = 2;
    RunTool({"--press", "He", "--shot", fDir + "he-2.png"});
    EXPECT_TRUE(FindContent(ReadPicture("he-2.png"), kFrameTimeout))
        << "the window never showed whole at scale 2 again" << Keep("he-2");
}

// The title bar above a window's content: sway's own, in the colour the test gives it, or
// the program's, drawn by libdecor when sway asks the client to decorate itself.
constexpr int kTitleBarHeight = 24;
// libdecor's close button, the rightmost of the bar's, centred this far left of the
// window's right edge.
constexpr int kCloseButtonFromRight = 16;
constexpr uint8_t kSwayTitleColour[3] = {0xff, 0x00, 0xff};

class SwayDecorationTest : public AtomariumSwayTest {
protected:
    SwayDecorationTest() {
        for (const char* state : {"focused", "focused_inactive", "unfocused"})
            fConfig +=
                std::string("client.") + state + " #ff00ff #ff00ff #ffffff #ff00ff #ff00ff\n";
    }

    enum class Bar { Sway, Program, Other };

    // Whose title bar stands above the window's content in fLastShot: sway's is of its
    // colour from edge to edge; the program's is of no colour of sway's, and has a title
    // on it, left of its buttons.
    Bar BarAbove() const {
        const RgbImage bar =
            fLastShot.Crop(fLeft, fTop - fScale.ToDevice(kTitleBarHeight),
                           fScale.ToDevice(kContentWidth), fScale.ToDevice(kTitleBarHeight));
        if (bar.IsEmpty())
            return Bar::Other;
        long sway = 0, unlike = 0;
        const uint8_t* edge = bar.PixelAt(2, bar.Height() / 2);
        for (int y = 0; y < bar.Height(); y++)
            for (int x = 0; x < bar.Width(); x++) {
                const uint8_t* p = bar.PixelAt(x, y);
                sway += std::equal(p, p + 3, kSwayTitleColour);
                unlike += x < bar.Width() * 2 / 3 && !std::equal(p, p + 3, edge);
            }
        if (sway > long(bar.Width()) * bar.Height() / 2)
            return Bar::Sway;
        return sway == 0 && unlike > 50 ? Bar::Program : Bar::Other;
    }

    // Waits until the window's content shows whole with `bar` above it.
    bool WaitForBar(Bar bar) {
        const Clock::time_point deadline = Clock::now() + kFrameTimeout;
        while (Clock::now() < deadline)
            if (FindContent(fStartImage, kFrameTimeout) && BarAbove() == bar)
                return true;
        return false;
    }
};

// sway draws the title bar of a window that asks it to: the program loads no library to
// draw one of its own, and the first click into the content reaches it.
TEST_F(SwayDecorationTest, TitleBarIsSwaysAndNoFramesAreLoaded) {
    std::istringstream dumps(RunTool({"--press", "He", "--dump", "-", "--shot", fDir + "he.png"}));
    int x = 0, y = 0;
    ASSERT_TRUE(NextDumpedPointer(dumps, &x, &y));
    ASSERT_TRUE(WaitForBar(Bar::Sway)) << "no title bar of sway's" << Keep("start");
    EXPECT_FALSE(ProcessTable::HasMapped(fApp.Pid(), "libdecor"));
    ClickAt(x, y);
    const RgbImage::Difference difference = WaitForContent(ReadPicture("he.png"), kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("he");
}

// A window that sway asks to decorate itself from the start has its title bar, and the
// close button on it ends the program in order.
class SwayDecoratedFromTheStartTest : public SwayDecorationTest {
protected:
    SwayDecoratedFromTheStartTest() {
        fConfig += "for_window [app_id=\"vnd.kelvor.Atomarium\"] border csd\n";
    }
};

TEST_F(SwayDecoratedFromTheStartTest, CloseButtonEndsTheProgram) {
    ASSERT_TRUE(WaitForBar(Bar::Program)) << "no title bar of the program's" << Keep("start");
    MovePointer(kContentWidth - kCloseButtonFromRight, -kTitleBarHeight / 2);
    ASSERT_TRUE(fSway.Click(1));
    int status = 0;
    ASSERT_TRUE(fApp.WaitForExit(kExitTimeout, &status)) << "the close button did nothing";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << fApp.Log();
}

// The first click into the content, with the pointer never over the window before, goes
// to the program: libdecor's shadow around the frame, which lies over the content, lets
// it through from its first drawing on.
TEST_F(SwayDecoratedFromTheStartTest, FirstClickReachesTheContent) {
    ASSERT_TRUE(WaitForBar(Bar::Program)) << "no title bar of the program's" << Keep("start");
    EXPECT_TRUE(ProcessTable::HasMapped(fApp.Pid(), "libdecor"));
    std::istringstream dumps(RunTool({"--press", "He", "--dump", "-", "--shot", fDir + "he.png"}));
    int x = 0, y = 0;
    ASSERT_TRUE(NextDumpedPointer(dumps, &x, &y));
    ClickAt(x, y);
    const RgbImage::Difference difference = WaitForContent(ReadPicture("he.png"), kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("he");
}

// The hint, placed against the geometry of libdecor's frame, stands where it does bare.
TEST_F(SwayDecoratedFromTheStartTest, HintOpensWhereItOpensHeadlessAndCloses) {
    ASSERT_TRUE(WaitForBar(Bar::Program)) << "no title bar of the program's" << Keep("start");
    CheckTheHint();
}

// An output at 1.5, where this sway offers no fractional scales: the window draws at the
// whole scale the output announces (2), with that buffer scale and no viewport, and sway
// shows it at its own size of 788 x 549 of the output's pixels.
class FractionalOutputSwayTest : public AtomariumSwayTest {
protected:
    FractionalOutputSwayTest() {
        fConfig = "output HEADLESS-1 mode 1536x1152 scale 1.5\n";
        fSettings = {"WAYLAND_DEBUG=1"};
        fSeparateErrors = true;
        fFindContent = false;
    }
};

TEST_F(FractionalOutputSwayTest, DrawsAtTheWholeScaleAbove) {
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    ProtocolLog log;
    std::string tree;
    for (;;) {
        log = ProtocolLog::Read(fApp.ErrorLog());
        tree = fSway.Query("get_tree").output;
        if (!log.mainBuffers.empty() && tree.find("\"width\": 788,\n") != std::string::npos)
            break;
        ASSERT_TRUE(Clock::now() < deadline && fApp.Running())
            << "no frame, or no window of 788 pixels (see " << fDir << "errors.log)\n"
            << tree;
        std::this_thread::sleep_for(20ms);
    }
    const ProtocolLog::Attached& shown = log.mainBuffers.back();
    EXPECT_EQ(shown.width, 1576);
    EXPECT_EQ(shown.height, 1098);
    EXPECT_EQ(shown.bufferScale, 2);
    EXPECT_EQ(shown.destinationWidth, 0) << "a viewport where none is needed";
    EXPECT_NE(tree.find("\"height\": 549\n"), std::string::npos) << tree;
}

// Started by a launcher with an activation token: the program presents it to
// xdg_activation_v1 once, on its main window's toplevel surface, as the protocol log
// (WAYLAND_DEBUG) shows it sent.
class SwayActivationTest : public AtomariumSwayTest {
protected:
    static constexpr const char* kToken = "launch-token-7";
    SwayActivationTest() {
        fSettings = {std::string("XDG_ACTIVATION_TOKEN=") + kToken, "WAYLAND_DEBUG=1"};
        fSeparateErrors = true;
    }
};

TEST_F(SwayActivationTest, TokenIsPresentedOnceOnTheMainWindow) {
    const std::string log = fApp.ErrorLog();
    const std::regex activate(
        R"re(-> xdg_activation_v1[@#]\d+\.activate\("([^"]*)", wl_surface[@#](\d+)\))re");
    std::vector<std::smatch> calls;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), activate);
         it != std::sregex_iterator(); ++it)
        calls.push_back(*it);
    ASSERT_EQ(calls.size(), 1u) << "activate requests sent; the program's protocol log is " << fDir
                                << "errors.log";
    EXPECT_EQ(calls[0][1].str(), kToken);
    const std::string surface = calls[0][2].str();
    std::smatch role;
    ASSERT_TRUE(std::regex_search(
        log, role,
        std::regex(R"(get_xdg_surface\(new id xdg_surface[@#](\d+), wl_surface[@#])" + surface +
                   R"(\))")))
        << "the surface activated is no xdg_surface";
    EXPECT_TRUE(std::regex_search(
        log, std::regex("xdg_surface[@#]" + role[1].str() + R"(\.get_toplevel\()")))
        << "the surface activated is no toplevel";
}

} // namespace
