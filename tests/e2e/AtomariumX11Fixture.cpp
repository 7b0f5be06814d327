/*
 * Brings up an X server of its own, runs the program on it and lets tests drive it and compare the
 * screen with pictures rendered headless. SetUp goes from server to inspector, resources, window
 * manager, layouts and then the program, since each later part needs the earlier ones. Points from
 * tests are unscaled content coordinates, turned into device pixels by fOptions.scale and shifted
 * by the window's place. The picture waits leave their last grab in fLastGrab, which Keep saves.
 * The program's pid and start ticks, noted at its launch, later tell its windows and leftover
 * processes from others.
 */
#include "tests/e2e/AtomariumX11Fixture.h"

#include "tests/e2e/KeyboardLayout.h"
#include "tests/e2e/ProcessTable.h"
#include "tests/e2e/ScratchDirectory.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

// A failed ASSERT or a skip returns from here at once, and GoogleTest then leaves out the test
// body but still runs TearDown.
void AtomariumX11Fixture::SetUp() {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    if (!ShellCommand::Have("xdotool"))
        GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    if (fOptions.windowManager && !WindowManagerProcess::Available())
        GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    if (!fOptions.layouts.empty() && !KeyboardLayout::Available())
        GTEST_SKIP() << "setxkbmap is not installed (scripts/setup installs it)";
    fDir = ScratchDirectory::Make("atomarium-e2e");
    ASSERT_FALSE(fDir.empty());

    std::string error;
    const PixelScale scale = fOptions.scale;
    // A screen size from the options is in device pixels already and is taken as it is; the scale
    // applies to the tool's default size alone.
    const int width =
        fOptions.screenWidth > 0 ? fOptions.screenWidth : scale.ToDevice(kScreenWidth);
    const int height =
        fOptions.screenHeight > 0 ? fOptions.screenHeight : scale.ToDevice(kScreenHeight);
    ASSERT_TRUE(fServer.Start(width, height, &error)) << error;
    ASSERT_TRUE(fX.Open(fServer.Name(), &error)) << error;
    // A scale of 1.25 gives 96 x 1.25 = 120, unless the options name a dpi. At 96 no resource is
    // written.
    const int dpi = fOptions.dpi > 0 ? fOptions.dpi : int(std::lround(96 * scale.Value()));
    if (dpi != 96) {
        ASSERT_TRUE(fX.SetResources("Xft.dpi:\t" + std::to_string(dpi) + "\n"));
    }
    if (fOptions.windowManager) {
        ASSERT_TRUE(fWindowManager.Start(fServer.Name(), fDir, &error)) << error;
    }
    if (!fOptions.layouts.empty()) {
        ASSERT_TRUE(KeyboardLayout::Set(fServer.Name(), fOptions.layouts, &error)) << error;
    }
    // An ASSERT inside the hook returns from the hook alone, so its failure has to be looked up
    // here to stop SetUp too.
    if (fBeforeStart) {
        fBeforeStart();
        if (HasFatalFailure())
            return;
    }
    // The headless pointer starts at the screen's origin, outside the window; the
    // server's starts in the middle, over the table. Start both alike.
    ASSERT_EQ(Xdotool("mousemove 0 0").status, 0);

    // Rendered before the launch, so that the time the tool takes does not count in the start-up
    // figures. It is saved as start.png, the name Keep("start") points to below.
    fStartImage = ToolPicture({}, "start");
    ASSERT_FALSE(fStartImage.IsEmpty());

    ASSERT_TRUE(fApp.Start(ATOMARIUM_PATH, ProgramSettings(), fDir + "atomarium.log", &error))
        << error;
    fAppPid = fApp.Pid();
    // Read while the process exists, because StrayProcesses needs it after the program has ended.
    // Until this line it is 0, which tells TearDown that there are no strays to look for.
    fAppStartTicks = ProcessTable::StartTicks(fAppPid);
    fWindow = fX.WaitForMapped("Atomarium", kStartTimeout);
    const Clock::time_point mapped = Clock::now();
    ASSERT_NE(fWindow, 0u) << "no window titled Atomarium was mapped; the program said:\n"
                           << fApp.Log();
    // Input must not race the start-up: wait until the first frame is on the screen.
    RgbImage::Difference difference = WaitForContent(fStartImage, kStartTimeout);
    // This time includes the last grab and comparison and up to one 10 ms pause of the polling, so
    // it is an upper bound for the first frame.
    const Clock::time_point drawn = Clock::now();
    ASSERT_EQ(difference.count, 0) << "the first frame: " << difference.Describe() << Keep("start");
    const double toMapped = Milliseconds(mapped - fApp.StartTime());
    const double toDrawn = Milliseconds(drawn - fApp.StartTime());
    std::cout << "start-up: exec to window mapped " << toMapped
              << " ms, to first frame on the screen " << toDrawn << " ms\n";
    RecordProperty("startup_mapped_ms", std::to_string(int(toMapped)));
}

// Also runs after a SetUp that stopped halfway, so what there is to clean up is read from the
// fields: no start ticks means no search for strays, an empty fDir means no directory to remove or
// keep.
void AtomariumX11Fixture::TearDown() {
    // Whatever the program left running goes too, so that one failing test does not
    // leave processes to the next.
    const std::vector<int> strays = fAppStartTicks > 0 ? StrayProcesses() : std::vector<int>();
    fApp.Kill();
    for (int pid : strays)
        kill(pid, SIGKILL);
    // The window manager and the inspector are clients of the server, so they go before it does.
    fWindowManager.Stop();
    fX.Close();
    fServer.Stop();
    if (fDir.empty())
        return;
    // HasFailure counts EXPECT failures as well as fatal ones, so the pictures of a test that ran
    // on to its end are kept too. A skipped test has not failed, and its directory is removed.
    if (!HasFailure()) {
        ScratchDirectory::Remove(fDir);
    } else {
        ScratchDirectory::Keep(fDir);
        std::cout << "pictures and the program's output kept in " << fDir << "\n";
    }
}

// An entry with '=' gives the program that value; a bare name is a variable it must not get from
// the test's own session. An input method "test" becomes "XMODIFIERS=@im=test".
std::vector<std::string> AtomariumX11Fixture::ProgramSettings() const {
    // A session bus of the user's, or one found through the runtime directory, would let
    // the program reach outside the test; without either it must not start one. The
    // desktop's scale comes from the server's resources alone, not from a GDK_SCALE of
    // the session the test runs in, and an input method or a launcher's startup id is
    // there only when the test names one.
    return {"DISPLAY=" + fServer.Name(),
            "WAYLAND_DISPLAY",
            "DBUS_SESSION_BUS_ADDRESS",
            "XDG_RUNTIME_DIR=" + fDir,
            "SESSION_MANAGER",
            "GDK_SCALE",
            "XDG_ACTIVATION_TOKEN",
            fOptions.startupId.empty() ? "DESKTOP_STARTUP_ID"
                                       : "DESKTOP_STARTUP_ID=" + fOptions.startupId,
            fOptions.inputMethod.empty() ? "XMODIFIERS" : "XMODIFIERS=@im=" + fOptions.inputMethod};
}

// The arguments become part of a shell command line, so the caller must quote typed text that
// holds spaces or shell characters, as ShellCommand::Quote does for the scenario steps.
ShellCommand::Result AtomariumX11Fixture::Xdotool(const std::string& arguments) const {
    return ShellCommand::Run("DISPLAY=" + fServer.Name() + " xdotool " + arguments);
}

std::string AtomariumX11Fixture::ScaleArgument(PixelScale scale) {
    // Six decimals name every 120th.
    return std::to_string(scale.Value());
}

std::string AtomariumX11Fixture::RunTool(const std::vector<std::string>& arguments) {
    return ShotTool::Run(arguments);
}

// The output option goes after the caller's arguments, so the picture is asked for once their
// steps are listed. A tool run that leaves no readable picture is reported by the EXPECT, which
// does not stop the test; a caller that cannot go on without the picture checks it, as SetUp does
// with IsEmpty.
RgbImage AtomariumX11Fixture::ToolPicture(std::vector<std::string> arguments,
                                          const std::string& name, bool screen) {
    const std::string path = fDir + name + ".png";
    arguments.insert(arguments.end(), {screen ? "--screen" : "--shot", path});
    if (fOptions.scale != 1)
        arguments.insert(arguments.begin(), {"--scale", ScaleArgument(fOptions.scale)});
    RunTool(arguments);
    RgbImage picture;
    std::string error;
    EXPECT_TRUE(RgbImage::ReadPng(path, &picture, &error)) << error;
    return picture;
}

XInspector::Geometry AtomariumX11Fixture::Content() {
    XInspector::Geometry geometry;
    // Without an answer from the server, the place and size the tool uses stand in, brought to
    // device pixels like the real ones.
    if (!fX.GeometryOf(fWindow, &geometry))
        geometry = {fOptions.scale.ToDevice(kContentLeft), fOptions.scale.ToDevice(kContentTop),
                    fOptions.scale.ToDevice(kContentWidth), fOptions.scale.ToDevice(kContentHeight),
                    false};
    return geometry;
}

// Only the offset within the content is scaled, as the window's origin is in device pixels
// already. At scale 2, with the content at 10,44, the point 180,524 becomes 10 + 360 = 370 and 44
// + 1048 = 1092.
void AtomariumX11Fixture::PointerTo(int x, int y, bool click) {
    const XInspector::Geometry content = Content();
    const ShellCommand::Result done =
        Xdotool("mousemove " + std::to_string(content.x + fOptions.scale.ToDevice(x)) + " " +
                std::to_string(content.y + fOptions.scale.ToDevice(y)) + (click ? " click 1" : ""));
    EXPECT_EQ(done.status, 0) << done.output;
}

// The size comes from the tool's constants, not from the window, so the grab matches the expected
// picture's size even while the window has another one.
RgbImage AtomariumX11Fixture::GrabContent() {
    const XInspector::Geometry content = Content();
    return fX.Grab(content.x, content.y, fOptions.scale.ToDevice(kContentWidth),
                   fOptions.scale.ToDevice(kContentHeight));
}

RgbImage::Difference AtomariumX11Fixture::WaitForContent(const RgbImage& expected,
                                                         Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        fLastGrab = GrabContent();
        RgbImage::Difference difference = expected.CompareWith(fLastGrab);
        // The time is checked after the comparison, so even a zero timeout gets one look, and the
        // difference returned is that of the picture in fLastGrab.
        if (difference.count == 0 || Clock::now() >= deadline)
            return difference;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Here x and y are device pixels of the whole screen; neither the scale nor the window's place is
// added.
RgbImage::Difference AtomariumX11Fixture::WaitForScreen(int x, int y, const RgbImage& expected,
                                                        Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        fLastGrab = fX.Grab(x, y, expected.Width(), expected.Height());
        RgbImage::Difference difference = expected.CompareWith(fLastGrab);
        if (difference.count == 0 || Clock::now() >= deadline)
            return difference;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Meant to be streamed into a failing assertion: GoogleTest evaluates the message on failure
// alone, so nothing is written when the pictures match. The name must be the one the expected
// picture was saved under.
std::string AtomariumX11Fixture::Keep(const std::string& name) {
    const std::string path = fDir + name + ".x11.png";
    fLastGrab.WritePng(path);
    return "\nscreen: " + path + " (expected: " + fDir + name + ".png)";
}

// The condition is tried before the clock is read, so it runs at least once, and a success on the
// last try still counts.
bool AtomariumX11Fixture::WaitUntil(const std::function<bool()>& condition,
                                    Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<unsigned long> AtomariumX11Fixture::ProgramWindows() {
    // The window manager has client windows of its own.
    std::vector<unsigned long> windows = fX.ClientWindows();
    // Compares with the fixture's own copy of the pid, so the filter still works once the program
    // has ended. The order of the windows is kept.
    std::erase_if(windows, [&](unsigned long window) { return fX.PidOf(window) != fAppPid; });
    return windows;
}

// With several other windows up, this is the lowest of them in the stacking order.
unsigned long AtomariumX11Fixture::OtherProgramWindow() {
    for (unsigned long window : ProgramWindows())
        if (window != fWindow)
            return window;
    return 0;
}

bool AtomariumX11Fixture::WaitForExit(Clock::duration timeout, int* status) {
    return fApp.WaitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(timeout), status);
}

// Needs fAppStartTicks to be set. A client the test starts itself must be in fTestHelpers, or it
// is reported here and killed by TearDown.
std::vector<int> AtomariumX11Fixture::StrayProcesses() {
    std::vector<int> found = ProcessTable::OnDisplay(fServer.Name(), fAppStartTicks);
    // The program itself while it runs, and the test's window manager, are no strays.
    std::erase_if(found, [&](int pid) { return pid == fApp.Pid(); });
    std::erase_if(found, [&](int pid) { return pid == fWindowManager.Pid(); });
    std::erase_if(found, [&](int pid) {
        return std::find(fTestHelpers.begin(), fTestHelpers.end(), pid) != fTestHelpers.end();
    });
    return found;
}

// The windows are listed before the request, since they are gone by the time an exit status can be
// reported. What the program left behind is looked for after its exit.
void AtomariumX11Fixture::CloseAndExpectCleanExit() {
    // The ids of the windows up at the close, for an X error that names one.
    std::ostringstream shown;
    for (unsigned long window : ProgramWindows())
        shown << " 0x" << std::hex << window << (window == fWindow ? " (main)" : "");
    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(fServer.SendDeleteWindow(fWindow));
    int status = 0;
    ASSERT_TRUE(WaitForExit(kExitTimeout, &status))
        << "still running " << kExitTimeout.count() << " s after the close request";
    std::cout << "close request to exit: " << Milliseconds(Clock::now() - asked) << " ms\n";
    // The exit status has a meaning only for a program that exited by itself, so a death by signal
    // ends the check here.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "windows up at the close:" << shown.str() << "\n"
                                      << fApp.Log();
    EXPECT_TRUE(ProgramWindows().empty());
    // Pid and command line are joined into text so that a failed comparison with the empty list
    // prints which processes were left.
    std::vector<std::string> strays;
    for (int pid : StrayProcesses())
        strays.push_back(std::to_string(pid) + " " + ProcessTable::CommandLine(pid));
    EXPECT_EQ(strays, std::vector<std::string>());
}
