// How the program ends and what it leaves: a server that goes away, a window destroyed
// from outside, a screen it cannot draw on, no session bus or other helper started, and
// no library loaded for what the session does not use.

#include "tests/e2e/AtomariumX11Fixture.h"
#include "tests/e2e/ProcessTable.h"
#include "tests/e2e/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <sys/wait.h>

#include <cstdlib>

#include <filesystem>
#include <iostream>
#include <regex>

namespace {

using namespace std::chrono_literals;

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The program's output when it ended on its own: one line naming itself.
void ExpectOneLineSaying(const std::string& log, const std::regex& what) {
    const std::vector<std::string> lines = ShellCommand::Lines(log);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_EQ(lines[0].rfind("atomarium: ", 0), 0u) << lines[0];
    EXPECT_TRUE(std::regex_search(lines[0], what)) << lines[0];
}

class LifecycleTest : public AtomariumX11Fixture {};

// A user's session ending takes the X server away under the program: it ends at once with
// one line saying why and status 1, without crashing on the way out.
TEST_F(LifecycleTest, LosingTheServerEndsTheProgramWithOneLineAndStatusOne) {
    fX.Close();
    // From the server's being told to stop, its own shutdown included: the program may
    // well have gone before the server has.
    const Clock::time_point gone = Clock::now();
    fServer.Stop();
    int status = 0;
    ASSERT_TRUE(WaitForExit(kExitTimeout, &status))
        << "still running " << kExitTimeout.count() << " s after the server went";
    const double ms = Milliseconds(Clock::now() - gone);
    std::cout << "server stopped to program exit: " << ms << " ms\n";
    RecordProperty("server_gone_to_exit_ms", std::to_string(int(ms)));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << fApp.Log();
    EXPECT_EQ(WEXITSTATUS(status), 1) << fApp.Log();
    ExpectOneLineSaying(fApp.Log(), std::regex("."));
    // The program means to be gone within a tenth of a second; the bound is for a
    // loaded machine and catches a program that waits for a timeout of its own.
    EXPECT_LT(ms, 2000);
}

// Another client (a task manager, a script) destroying the main window asks the program
// to close, as the close button does.
TEST_F(LifecycleTest, WindowDestroyedFromOutsideIsACloseRequest) {
    xcb_connection_t* c = xcb_connect(fServer.Name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_destroy_window(c, xcb_window_t(fWindow));
    // A round trip before going: the server may drop what a client sent just before it
    // hung up.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    int status = 0;
    ASSERT_TRUE(WaitForExit(kExitTimeout, &status))
        << "still running " << kExitTimeout.count() << " s after its window went";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << fApp.Log();
    EXPECT_EQ(WEXITSTATUS(status), 0) << fApp.Log();
    EXPECT_EQ(fApp.Log(), "");
    EXPECT_EQ(StrayProcesses(), std::vector<int>());
}

// Where the session bus launcher of dbus-x11 is installed, a program that looks for a bus
// without an address starts one and leaves it behind. The program needs none: nothing
// runs beside it, through start-up, text focus and the alert, and nothing after it.
TEST_F(LifecycleTest, NoSessionBusOrOtherHelperIsStarted) {
    if (!ShellCommand::Have("dbus-launch"))
        GTEST_SKIP() << "dbus-x11 is not installed (scripts/setup installs it)";
    PointerTo(180, 524, true);
    ASSERT_EQ(Xdotool("type 18").status, 0);
    const RgbImage typed = ToolPicture({"--click", "180,524", "--type", "18"}, "typed");
    RgbImage::Difference difference = WaitForContent(typed, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");
    EXPECT_EQ(StrayProcesses(), std::vector<int>());
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

// An X11 session without assistive technology or an input method loads none of the
// libraries of the Wayland display, the accessibility bridge or the input method, through
// start-up and text focus; the cursor library comes when the pointer does.
TEST_F(LifecycleTest, LibrariesOfWhatIsNotUsedAreNotLoaded) {
    const RgbImage typed = ToolPicture({"--click", "180,524", "--type", "18"}, "typed");
    PointerTo(180, 524, true);
    ASSERT_EQ(Xdotool("type 18").status, 0);
    const RgbImage::Difference difference = WaitForContent(typed, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");
    for (const char* library :
         {"atomarium-wayland", "libwayland-client", "libwayland-cursor", "libdecor",
          "atomarium-atk", "libatk-1.0", "libatk-bridge", "libxcb-imdkit"})
        EXPECT_FALSE(ProcessTable::HasMapped(int(fAppPid), library)) << library << " is loaded";
    EXPECT_TRUE(ProcessTable::HasMapped(int(fAppPid), "libXcursor"))
        << "the pointer's cursor was not read";
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

// A screen of 8 bits (a palette) is one the program cannot draw on: it says so in one
// line and ends with status 1, rather than showing a black window.
TEST(ScreenDepthTest, EightBitScreenEndsTheProgramWithOneClearLine) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(1024, 768, &error, 8)) << error;
    const std::string dir = ScratchDirectory::Make("atomarium-depth");
    ASSERT_FALSE(dir.empty());
    AppProcess app;
    ASSERT_TRUE(app.Start(
        ATOMARIUM_PATH, {"DISPLAY=" + server.Name(), "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"},
        dir + "atomarium.log", &error))
        << error;
    int status = 0;
    ASSERT_TRUE(app.WaitForExit(10s, &status)) << "still running on an 8-bit screen";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << app.Log();
    EXPECT_EQ(WEXITSTATUS(status), 1) << app.Log();
    ExpectOneLineSaying(app.Log(), std::regex("\\b8\\b"));
    ScratchDirectory::Remove(dir);
}

} // namespace
