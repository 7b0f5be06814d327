// The real program as a client of a weston compositor of the test's own, driven with
// xdotool through weston's window on an X server of the test's, and checked against
// what atomarium-shot renders for the same input.

#include "tests/display/XvfbServer.h"
#include "tests/e2e/AppProcess.h"
#include "tests/e2e/ProcessTable.h"
#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/wayland/CompositorTest.h"
#include "tests/wayland/WestonCompositor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The X screen's room right of and below weston's window.
constexpr int kMargin = 64;

using CommandResult = ShellCommand::Result;

struct BPointInt {
    int x = 0, y = 0;
};

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

RgbImage Crop(const RgbImage& image, int left, int top, int width, int height) {
    RgbImage out(width, height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const int sx = left + x, sy = top + y;
            if (sx < 0 || sy < 0 || sx >= image.Width() || sy >= image.Height())
                continue;
            const uint8_t* p = image.PixelAt(sx, sy);
            out.SetPixel(x, y, p[0], p[1], p[2]);
        }
    }
    return out;
}

// The part of `image` that a dump's frame {left, top, right, bottom} covers, edges included.
RgbImage CropFrame(const RgbImage& image, const int frame[4]) {
    return Crop(image, frame[0], frame[1], frame[2] - frame[0] + 1, frame[3] - frame[1] + 1);
}

class AtomariumWaylandTest : public CompositorTest {
protected:
    XvfbServer fX;
    WestonCompositor fWeston;
    std::string fShell = "kiosk-shell.so";

    bool Screenshot(RgbImage* image, std::string* error) override {
        return fWeston.Screenshot(image, error);
    }
    const char* CompositorName() const override { return "weston"; }

    void SetUp() override {
        if (!WestonCompositor::Available())
            GTEST_SKIP() << "weston is not installed (scripts/setup installs it)";
        if (!XvfbServer::Available() || !ShellCommand::Have("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs them)";
        ASSERT_NO_FATAL_FAILURE(MakeDirectory());

        std::string error;
        // weston's window covers the left-top of a larger X screen, and the pointer
        // waits in the margin: weston follows the X pointer by differences from where it
        // entered that window, so the entry it sees places its pointer.
        const int width = fScale.ToDevice(kScreenWidth), height = fScale.ToDevice(kScreenHeight);
        ASSERT_TRUE(fX.Start(width + kMargin, height + kMargin, &error)) << error;
        ASSERT_EQ(Xdotool("mousemove " + std::to_string(width + kMargin / 2) + " " +
                          std::to_string(height + kMargin / 2))
                      .status,
                  0);
        ASSERT_TRUE(fWeston.Start(fX.Name(), kScreenWidth, kScreenHeight, fScale.Whole(), fShell,
                                  fDir + "weston.log", &error))
            << error;

        ASSERT_NO_FATAL_FAILURE(RunTool({"--shot", fDir + "start.png"}));
        ASSERT_TRUE(RgbImage::ReadPng(fDir + "start.png", &fStartImage, &error)) << error;

        std::vector<std::string> settings = fWeston.ClientSettings();
        settings.insert(settings.end(), {"XCURSOR_SIZE=24", "XCURSOR_THEME"});
        ASSERT_TRUE(fApp.Start(ATOMARIUM_PATH, settings, fDir + "atomarium.log", &error)) << error;
        // Wherever the shell puts the window (kiosk-shell centres it), it is found by its
        // pixels.
        const Clock::time_point deadline = Clock::now() + kStartTimeout;
        bool found = false;
        while (!found && Clock::now() < deadline && fApp.Running()) {
            if (fWeston.Screenshot(&fLastShot, &error))
                found = fLastShot.Find(fStartImage, &fLeft, &fTop);
            if (!found)
                std::this_thread::sleep_for(20ms);
        }
        const double toDrawn = Milliseconds(Clock::now() - fApp.StartTime());
        ASSERT_TRUE(found) << "the program's first frame never showed whole" << Keep("start")
                           << "\nthe program said:\n"
                           << fApp.Log();
        std::cout << "start-up under weston: exec to first frame on the output " << toDrawn
                  << " ms (screenshots included); window content at " << fLeft << "," << fTop
                  << "\n";
    }

    void TearDown() override {
        fApp.Kill();
        fWeston.Stop();
        fX.Stop();
        KeepOrRemoveDirectory();
    }

    CommandResult Xdotool(const std::string& arguments) const {
        return ShellCommand::Run("DISPLAY=" + fX.Name() + " xdotool " + arguments);
    }

    // A point in the window's content coordinates on the X screen, as xdotool takes it.
    std::string XPoint(int x, int y) const {
        return std::to_string(fLeft + fScale.ToDevice(x)) + " " +
               std::to_string(fTop + fScale.ToDevice(y));
    }

    void MovePointer(int x, int y) override {
        fPointerX = x;
        fPointerY = y;
        ASSERT_EQ(Xdotool("mousemove " + XPoint(x, y)).status, 0);
    }

    // A command run as a client of the test's weston (wl-copy, wl-paste).
    CommandResult WaylandCommand(const std::string& command) const {
        return fWeston.RunClient(command);
    }
};

TEST_F(AtomariumWaylandTest, HintOpensWhereItOpensHeadlessAndCloses) {
    CheckTheHint();
}

// A shell that leaves title bars to the client: the window shows whole in libdecor's
// frame, and the hint, placed against the frame's geometry, stands where it does bare.
class DecoratedWindowTest : public AtomariumWaylandTest {
protected:
    DecoratedWindowTest() { fShell = "desktop-shell.so"; }
};

TEST_F(DecoratedWindowTest, HintOpensWhereItOpensHeadlessAndCloses) {
    CheckTheHint();
}

// The frames library is loaded for a window that shows a frame, and only for one: not
// under kiosk-shell, which shows the window fullscreen.
TEST_F(DecoratedWindowTest, FramesAreLoadedForTheWindowThatShowsOne) {
    EXPECT_TRUE(ProcessTable::HasMapped(fApp.Pid(), "libdecor"));
}

TEST_F(AtomariumWaylandTest, FullscreenWindowLoadsNoFrames) {
    EXPECT_FALSE(ProcessTable::HasMapped(fApp.Pid(), "libdecor"));
}

// On an output of scale 2 the pop-up draws at its parent's scale, border included.
class ScaledOutputTest : public AtomariumWaylandTest {
protected:
    ScaledOutputTest() { fScale = 2; }
};

TEST_F(ScaledOutputTest, HintOpensWhereItOpensHeadlessAndCloses) {
    CheckTheHint();
}

struct Step {
    std::vector<std::string> tool; // the headless tool's action
    std::string xdotool;           // the same on weston; "{pointer}" moves where the tool did
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    int scale = 1; // of weston's output, and of the headless run
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class ScenarioTest : public AtomariumWaylandTest, public ::testing::WithParamInterface<Scenario> {
protected:
    ScenarioTest() { fScale = GetParam().scale; }
};

// Each step is done headless first, with a picture and the pointer's place after it;
// then on weston, whose output must show the same picture.
TEST_P(ScenarioTest, OutputShowsWhatTheHeadlessRunShows) {
    const std::vector<Step>& steps = GetParam().steps;
    std::vector<std::string> arguments;
    for (size_t i = 0; i < steps.size(); i++) {
        arguments.insert(arguments.end(), steps[i].tool.begin(), steps[i].tool.end());
        arguments.insert(arguments.end(),
                         {"--dump", "-", "--shot", fDir + "step" + std::to_string(i) + ".png"});
    }
    std::istringstream dumps(RunTool(arguments));
    for (size_t i = 0; i < steps.size(); i++) {
        SCOPED_TRACE("step " + std::to_string(i) + ": " + steps[i].xdotool);
        std::string dump;
        ASSERT_TRUE(std::getline(dumps, dump));
        int x = 0, y = 0;
        ASSERT_TRUE(DumpedPointer(dump, &x, &y)) << dump.substr(0, 200);
        std::string command = steps[i].xdotool;
        if (size_t at = command.find("{pointer}"); at != std::string::npos) {
            fPointerX = x;
            fPointerY = y;
            command.replace(at, 9, XPoint(fPointerX, fPointerY));
        }
        const CommandResult done = Xdotool(command);
        ASSERT_EQ(done.status, 0) << done.output;
        ASSERT_EQ(done.output, "");
        const std::string name = "step" + std::to_string(i);
        RgbImage::Difference difference = WaitForContent(ReadPicture(name + ".png"), kFrameTimeout);
        ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep(name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ScenarioTest,
    ::testing::Values(Scenario{"PushFillsThePages",
                               {{{"--press", "He"}, "mousemove {pointer} click 1"},
                                {{"--tab", "Nuclear"}, "mousemove {pointer} click 1"}}},
                      Scenario{"TypingIntoGroupNumber",
                               {{{"--press", "He"}, "mousemove {pointer} click 1"},
                                {{"--click", "180,524"}, "mousemove {pointer} click 1"},
                                {{"--type", "18x"}, "type 18x"},
                                {{"--key", "BackSpace"}, "key BackSpace"},
                                {{"--key", "Tab"}, "key Tab"},
                                {{"--key", "Shift+Tab"}, "key shift+Tab"}}},
                      // The window draws at the output's scale, and the pointer lands where
                      // it does at scale 1.
                      Scenario{"PushFillsThePagesAtScale2",
                               {{{"--press", "He"}, "mousemove {pointer} click 1"},
                                {{"--tab", "Nuclear"}, "mousemove {pointer} click 1"}},
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the headless run's pointer was and the frame of its first window of `windowClass`,
// from its dump; false when the dump has no such window.
bool ReadDump(const std::string& dump, const std::string& windowClass, BPointInt* pointer,
              int frame[4]) {
    double x = 0, y = 0;
    if (std::sscanf(dump.c_str(), "{\"pointer\":[%lf,%lf]", &x, &y) != 2)
        return false;
    pointer->x = int(std::floor(x));
    pointer->y = int(std::floor(y));
    const size_t at = dump.find("{\"class\":\"" + windowClass + "\"");
    const size_t frameAt = at == std::string::npos ? at : dump.find("\"frame\":[", at);
    return frameAt != std::string::npos &&
           std::sscanf(dump.c_str() + frameAt, "\"frame\":[%d,%d,%d,%d]", &frame[0], &frame[1],
                       &frame[2], &frame[3]) == 4;
}

// An alert is a toplevel of its own, shown whole, and modal: the table takes no click
// while it is up, its key closes it, and then the table works again.
TEST_F(AtomariumWaylandTest, AlertIsAModalWindowOfItsOwn) {
    std::istringstream dumps(RunTool(
        {"--press", "About", "--dump", "-", "--screen", fDir + "alert-screen.png", "--press", "He",
         "--dump", "-", "--key", "Escape", "--press", "He", "--shot", fDir + "filled.png"}));
    std::string aboutDump, heDump;
    ASSERT_TRUE(std::getline(dumps, aboutDump) && std::getline(dumps, heDump));
    BPointInt about, he;
    // Headless, too, the click on the table leaves the alert up.
    int alertFrame[4], alertAfterClick[4];
    ASSERT_TRUE(ReadDump(aboutDump, "BAlert", &about, alertFrame)) << aboutDump.substr(0, 400);
    ASSERT_TRUE(ReadDump(heDump, "BAlert", &he, alertAfterClick)) << heDump.substr(0, 400);
    const RgbImage alert = CropFrame(ReadPicture("alert-screen.png"), alertFrame);
    alert.WritePng(fDir + "alert.png");

    MovePointer(about.x - kContentLeft, about.y - kContentTop);
    ASSERT_EQ(Xdotool("click 1").status, 0);
    const Clock::time_point deadline = Clock::now() + kFrameTimeout;
    bool shown = false;
    int alertLeft = 0, alertTop = 0;
    while (!shown && Clock::now() < deadline) {
        std::string error;
        if (fWeston.Screenshot(&fLastShot, &error))
            shown = fLastShot.Find(alert, &alertLeft, &alertTop);
    }
    ASSERT_TRUE(shown) << "the alert never showed whole" << Keep("alert");

    // Blocked: once the alert has gone, the fields are still empty.
    MovePointer(he.x - kContentLeft, he.y - kContentTop);
    ASSERT_EQ(Xdotool("click 1").status, 0);
    ASSERT_EQ(Xdotool("key Escape").status, 0);
    RgbImage::Difference difference = WaitForContent(fStartImage, kFrameTimeout);
    ASSERT_EQ(difference.count, 0)
        << "the alert stayed, or the table took the click: " << difference.Describe()
        << Keep("start");

    ASSERT_EQ(Xdotool("click 1").status, 0);
    difference = WaitForContent(ReadPicture("filled.png"), kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("filled");
}

// A click on the main window while the alert is up: the kiosk shell raises the main
// window over it and gives it the keyboard, but the alert, modal, takes the keys, so it
// comes back in front with the keyboard (weston 10 has no xdg_activation: it is shown
// anew), and the key that answers it is seen doing so.
TEST_F(AtomariumWaylandTest, AClickOnTheBlockedWindowBringsTheAlertBack) {
    int aboutX = 0, aboutY = 0, alertLeft = 0, alertTop = 0;
    const RgbImage alert = AboutAlert(&aboutX, &aboutY);
    ASSERT_FALSE(alert.IsEmpty()) << "the headless run showed no alert";
    MovePointer(aboutX, aboutY);
    ASSERT_EQ(Xdotool("click 1").status, 0);
    ASSERT_TRUE(WaitToSee(alert, kFrameTimeout, &alertLeft, &alertTop))
        << "the alert never showed whole" << Keep("alert");
    // The table's top left corner, which the alert does not cover.
    MovePointer(12, 12);
    ASSERT_EQ(Xdotool("click 1").status, 0);
    ASSERT_TRUE(WaitToSee(alert, kFrameTimeout, &alertLeft, &alertTop))
        << "the alert stayed behind the main window" << Keep("alert");
    ASSERT_EQ(Xdotool("key Escape").status, 0);
    const RgbImage::Difference difference = WaitForContent(fStartImage, kFrameTimeout);
    EXPECT_EQ(difference.count, 0)
        << "the alert stayed: " << difference.Describe() << Keep("start");
}

// libdecor's title bar above a window's content, and its close button, the rightmost of
// the bar's buttons, centred this far left of the window's right edge.
constexpr int kTitleBarHeight = 24;
constexpr int kCloseButtonFromRight = 16;
// The title bar's buttons take no more than this at its right end.
constexpr int kTitleButtonsWidth = 100;

// The title drawn on a title bar (`bar`, kTitleBarHeight rows): the columns left of the
// buttons that differ from the bar's colour at its left end, with a column of that colour
// either side; an empty picture when the bar shows no title.
RgbImage TitleOf(const RgbImage& bar) {
    const uint8_t* colour = bar.PixelAt(2, kTitleBarHeight / 2);
    int first = bar.Width(), last = -1;
    // The rows between the bar's edges, which may have lines of their own.
    for (int y = 4; y < kTitleBarHeight - 4; y++)
        for (int x = 0; x < bar.Width() - kTitleButtonsWidth; x++)
            if (std::memcmp(bar.PixelAt(x, y), colour, 3) != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    if (last < 0)
        return RgbImage(0, 0);
    return Crop(bar, first - 1, 0, last - first + 3, kTitleBarHeight);
}

// Under a shell that leaves title bars to the program, the alert has one as the main
// window had while it was active, titled with the program's name, and the main window's
// shows it inactive. The close button on it asks the alert to close as the headless
// display's request does: the alert goes, and the table takes clicks again.
TEST_F(DecoratedWindowTest, AlertHasATitleBarAndClosesFromIt) {
    std::istringstream dumps(
        RunTool({"--press", "About", "--dump", "-", "--screen", fDir + "alert-screen.png", "--key",
                 "Escape", "--press", "He", "--dump", "-", "--shot", fDir + "filled.png"}));
    std::string aboutDump, heDump;
    ASSERT_TRUE(std::getline(dumps, aboutDump) && std::getline(dumps, heDump));
    BPointInt about, he;
    int alertFrame[4], mainFrame[4];
    ASSERT_TRUE(ReadDump(aboutDump, "BAlert", &about, alertFrame)) << aboutDump.substr(0, 400);
    ASSERT_TRUE(ReadDump(heDump, "WindowPTEC", &he, mainFrame)) << heDump.substr(0, 400);
    const RgbImage alert = CropFrame(ReadPicture("alert-screen.png"), alertFrame);
    alert.WritePng(fDir + "alert.png");

    // The main window's title bar while it is the active window: the table shows as at
    // start once the pointer is over it.
    const auto mainBar = [&](const RgbImage& shot) {
        return Crop(shot, fLeft, fTop - kTitleBarHeight, kContentWidth, kTitleBarHeight);
    };
    MovePointer(about.x - kContentLeft, about.y - kContentTop);
    RgbImage::Difference difference = WaitForContent(fStartImage, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("start");
    const RgbImage activeBar = mainBar(fLastShot);
    const RgbImage title = TitleOf(activeBar);
    ASSERT_GT(title.Width(), 0) << "the main window has no title bar" << Keep("start");
    title.WritePng(fDir + "title.png");

    ASSERT_EQ(Xdotool("click 1").status, 0);
    // Shown whole, with the main window's active title bar above it, and the main window's
    // no longer so.
    int alertLeft = 0, alertTop = 0;
    Clock::time_point deadline = Clock::now() + kFrameTimeout;
    bool shown = false;
    while (!shown && Clock::now() < deadline) {
        std::string error;
        if (!fWeston.Screenshot(&fLastShot, &error) ||
            !fLastShot.Find(alert, &alertLeft, &alertTop))
            continue;
        const RgbImage bar =
            Crop(fLastShot, alertLeft, alertTop - kTitleBarHeight, alert.Width(), kTitleBarHeight);
        int left = 0, top = 0;
        shown = bar.Find(title, &left, &top) &&
                std::memcmp(mainBar(fLastShot).PixelAt(2, kTitleBarHeight / 2),
                            activeBar.PixelAt(2, kTitleBarHeight / 2), 3) != 0;
    }
    ASSERT_TRUE(shown) << "the alert never showed whole under an active title bar with the "
                          "main window's title, the main window's inactive"
                       << Keep("alert");

    fPointerX = alertLeft + alert.Width() - kCloseButtonFromRight - fLeft;
    fPointerY = alertTop - kTitleBarHeight / 2 - fTop;
    ASSERT_EQ(Xdotool("mousemove " + XPoint(fPointerX, fPointerY) + " click 1").status, 0);
    difference = WaitForContent(fStartImage, kFrameTimeout);
    ASSERT_EQ(difference.count, 0)
        << "the alert stayed: " << difference.Describe() << Keep("start");
    int left = 0, top = 0;
    EXPECT_FALSE(fLastShot.Find(alert, &left, &top)) << "the alert stayed" << Keep("start");

    // The table takes clicks again.
    MovePointer(he.x - kContentLeft, he.y - kContentTop);
    ASSERT_EQ(Xdotool("click 1").status, 0);
    difference = WaitForContent(ReadPicture("filled.png"), kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("filled");
}

class SignalTest : public AtomariumWaylandTest, public ::testing::WithParamInterface<int> {};

// The toolkit answers SIGTERM and SIGINT with an orderly quit, whatever the display thread
// is doing (here: unrolling the hint); the display installs no handler of its own.
TEST_P(SignalTest, EndsTheProgramWithStatusZero) {
    MovePointer(300, 140);
    MovePointer(301, 141);
    const int status = EndWith(GetParam());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << fApp.Log();
    EXPECT_EQ(fApp.Log(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Interrupt");
                         });

// The clipboard with other clients, both ways: the name field's text goes out whole, a
// text larger than a pipe holds comes in whole and, with a letter typed after it, goes
// out again.
TEST_F(AtomariumWaylandTest, ClipboardGoesBothWaysWithOtherClients) {
    if (!ShellCommand::Have("wl-copy") || !ShellCommand::Have("wl-paste"))
        GTEST_SKIP() << "wl-clipboard is not installed (scripts/setup installs it)";
    // The name field, which starts with a text of its own.
    MovePointer(120, 448);
    ASSERT_EQ(Xdotool("click 1 key ctrl+a ctrl+c").status, 0);
    const Clock::time_point deadline = Clock::now() + kFrameTimeout;
    CommandResult pasted;
    do
        pasted = WaylandCommand("wl-paste --no-newline 2>/dev/null");
    while (pasted.output != "trivial name" && Clock::now() < deadline);
    ASSERT_EQ(pasted.output, "trivial name");

    std::string large;
    for (int i = 0; large.size() < 300'000; i++) {
        large += "Xe";
        large += std::to_string(i);
        large += ' ';
    }
    const std::string file = fDir + "large.txt";
    {
        FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fwrite(large.data(), 1, large.size(), out);
        std::fclose(out);
    }
    ASSERT_EQ(WaylandCommand("wl-copy --type text/plain < " + ShellCommand::Quote(file) +
                             " >/dev/null 2>&1")
                  .status,
              0);
    // The copy takes the focus for a moment; the field gets it back with the click.
    ASSERT_EQ(Xdotool("click 1 key ctrl+a ctrl+v End type !").status, 0);
    // Out again once the field holds it: until then the copy brings something else.
    const std::string expected = large + "!";
    const Clock::time_point second = Clock::now() + kFrameTimeout;
    do {
        ASSERT_EQ(Xdotool("key ctrl+a ctrl+c").status, 0);
        pasted = WaylandCommand("wl-paste --no-newline 2>/dev/null");
    } while (pasted.output != expected && Clock::now() < second);
    EXPECT_EQ(pasted.output.size(), expected.size());
    EXPECT_TRUE(pasted.output == expected) << "the text came back changed";
}

// A compositor that dies takes the connection with it: the program ends at once with
// status 1 and says why in one line, whatever it was doing (here: showing the hint).
TEST_F(AtomariumWaylandTest, LosingTheCompositorEndsTheProgramWithOneLine) {
    MovePointer(300, 140);
    MovePointer(301, 141);
    const Clock::time_point killed = Clock::now();
    fWeston.Kill();
    int status = 0;
    ASSERT_TRUE(fApp.WaitForExit(kExitTimeout, &status))
        << "still running " << kExitTimeout.count() << " s after the compositor went";
    std::cout << "compositor killed to program ended: " << Milliseconds(Clock::now() - killed)
              << " ms\n";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << fApp.Log();
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string log = fApp.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("Wayland"), std::string::npos) << log;
}

} // namespace
