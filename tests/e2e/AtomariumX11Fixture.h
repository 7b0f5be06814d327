#pragma once

#include "tests/display/XvfbServer.h"
#include "tests/e2e/AppProcess.h"
#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/e2e/ShotTool.h"
#include "tests/e2e/WindowManagerProcess.h"
#include "tests/e2e/XInspector.h"
#include "toolkit/support/PixelScale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The real program as an X client on a server of the test's own, started the way a
// user's desktop starts it and driven with xdotool, beside atomarium-shot, which renders
// the same input headless for the pictures the screen must show. A derived fixture
// picks the setting in its constructor: a window manager (openbox), keyboard layouts.
//
// Each test starts with the program's first frame on the screen, equal to the headless
// one, and the main window's content at ContentOrigin().
// The tool's screen and window geometry (kScreenWidth, kContentLeft...) are the fixture's.
class AtomariumX11Fixture : public ::testing::Test, protected ShotTool {
protected:
    using Clock = std::chrono::steady_clock;

    // Generous for a loaded two-core machine; each is a deadline, not a pause.
    static constexpr std::chrono::seconds kStartTimeout{10};
    static constexpr std::chrono::seconds kFrameTimeout{5};
    static constexpr std::chrono::seconds kExitTimeout{5};

    struct Options {
        bool windowManager = false;
        std::string layouts; // for setxkbmap before the program starts; empty: the server's
        // The scale the main window draws at, told the program as Xft.dpi 96 x scale
        // unless `dpi` says otherwise; the server's screen and every picture of the tool
        // are that many times larger. Content coordinates (PointerTo, the tool's) stay
        // unscaled.
        PixelScale scale = 1;
        // The desktop's Xft.dpi, where the window takes another scale than it asks for
        // (one that fits the screen); 0: 96 x scale.
        int dpi = 0;
        // The server's screen in device pixels; 0: the tool's screen at `scale`.
        int screenWidth = 0, screenHeight = 0;
        // The input method server the program is told of (XMODIFIERS "@im=NAME"); empty:
        // none, whatever the test's own session names.
        std::string inputMethod;
        // The launcher's startup id (DESKTOP_STARTUP_ID); empty: none, whatever the
        // test's own session has.
        std::string startupId;
    };
    Options fOptions;
    // Run once the server (and the window manager) are up, before the program starts.
    std::function<void()> fBeforeStart;

    XvfbServer fServer;
    XInspector fX;
    WindowManagerProcess fWindowManager;
    AppProcess fApp;
    std::string fDir; // ends in '/'; kept when a test fails
    unsigned long fWindow = 0;
    RgbImage fStartImage;
    RgbImage fLastGrab;
    long fAppPid = 0;
    // Clients on the server that the test itself started after the program (an input
    // method server, say): not the program's helpers.
    std::vector<long> fTestHelpers;
    long long fAppStartTicks = 0;

    void SetUp() override;
    void TearDown() override;

    // The environment the program gets: this server, no Wayland, nothing of the user's
    // session bus or runtime directory.
    std::vector<std::string> ProgramSettings() const;

    ShellCommand::Result Xdotool(const std::string& arguments) const;
    // The scale as atomarium-shot's --scale takes it.
    static std::string ScaleArgument(PixelScale scale);
    // Runs atomarium-shot with the arguments; its standard output.
    std::string RunTool(const std::vector<std::string>& arguments);
    // Runs atomarium-shot with the arguments followed by "--shot" (or "--screen" when
    // `screen`) into the test's directory; that picture.
    RgbImage ToolPicture(std::vector<std::string> arguments, const std::string& name,
                         bool screen = false);

    // Where the main window's content is on the screen now; the window manager may have
    // put it elsewhere than the program asked.
    XInspector::Geometry Content();
    // Moves the pointer to a point in the main window's content, optionally clicking.
    void PointerTo(int x, int y, bool click = false);

    RgbImage GrabContent();
    // Waits until the window's content on the screen is the expected picture; how it
    // differs when it never gets there. The last picture read stays in fLastGrab.
    RgbImage::Difference WaitForContent(const RgbImage& expected, Clock::duration timeout);
    // Waits until a rectangle of the screen shows the picture.
    RgbImage::Difference WaitForScreen(int x, int y, const RgbImage& expected,
                                       Clock::duration timeout);
    // Saves the last picture from the screen beside the expected one; a note saying where.
    std::string Keep(const std::string& name);

    // Polls the condition until it holds or the time is up; whether it holds.
    static bool WaitUntil(const std::function<bool()>& condition, Clock::duration timeout);

    // The program's client windows now, bottom to top; the main window among them.
    std::vector<unsigned long> ProgramWindows();
    // The program's window other than the main one (an alert, the hint); 0 when none.
    unsigned long OtherProgramWindow();
    // Waits for the program to end; false when it still runs. *status as from waitpid.
    bool WaitForExit(Clock::duration timeout, int* status);
    // Helpers started with the program and still running: none should be.
    std::vector<int> StrayProcesses();

    // Sends the close request; the program must end soon with status 0, leaving no
    // window and no helper process behind.
    void CloseAndExpectCleanExit();
};
