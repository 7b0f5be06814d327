// Which display the real program takes from its environment: a Wayland compositor
// before an X server, the X server when the compositor cannot be reached or the Wayland
// display's module is missing, and one line with status 1 when neither can (libwayland's
// own complaint folded into it).

#include "tests/display/XvfbServer.h"
#include "tests/e2e/AppProcess.h"
#include "tests/e2e/ProcessTable.h"
#include "tests/e2e/ScratchDirectory.h"
#include "tests/wayland/WestonCompositor.h"

#include <gtest/gtest.h>

// After gtest, whose names Xlib's macros (None, Bool) would spoil.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeout = 15s;

enum class Expect { Wayland, X11, NoDisplay };

struct Choice {
    const char* name;
    bool compositor; // WAYLAND_DISPLAY names the test's weston; else a socket nobody has
    bool waylandSet; // WAYLAND_DISPLAY is set at all
    bool xServer;    // DISPLAY names the test's X server; else it is unset
    bool runtimeDir; // XDG_RUNTIME_DIR is set
    Expect expect;
    bool moduleMissing = false; // the program runs without its modules beside it
};

void PrintTo(const Choice& choice, std::ostream* out) {
    *out << choice.name;
}

// The X server's viewable top-level windows whose class names the program.
int ProgramWindowsOn(Display* x) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return 0;
    int found = 0;
    for (unsigned int i = 0; i < count; i++) {
        XWindowAttributes attributes;
        XClassHint hint{};
        if (!XGetWindowAttributes(x, children[i], &attributes) ||
            attributes.map_state != IsViewable || !XGetClassHint(x, children[i], &hint))
            continue;
        if (hint.res_class && std::string(hint.res_class).find("tomarium") != std::string::npos)
            found++;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (children)
        XFree(children);
    return found;
}

// Whether the compositor's output shows anything but its black background.
bool OutputShowsAWindow(WestonCompositor& weston) {
    RgbImage shot;
    std::string error;
    if (!weston.Screenshot(&shot, &error))
        return false;
    const uint8_t* p = shot.PixelAt(shot.Width() / 2, shot.Height() / 2);
    return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

class DisplayChoiceTest : public ::testing::TestWithParam<Choice> {
protected:
    void SetUp() override {
        if (!WestonCompositor::Available() || !XvfbServer::Available())
            GTEST_SKIP() << "weston or Xvfb is not installed (scripts/setup installs them)";
        fDir = ScratchDirectory::Make("atomarium-choice");
        ASSERT_FALSE(fDir.empty());
    }

    void TearDown() override {
        // What the program started on the test's X server goes with it, should it start
        // anything there (a session bus launched for that display would fork away from
        // the program).
        if (fAppStartTicks > 0) {
            for (int pid : ProcessTable::OnDisplay(fX.Name(), fAppStartTicks)) {
                std::cout << "ending what the program left running: " << pid << " "
                          << ProcessTable::CommandLine(pid) << "\n";
                kill(pid, SIGKILL);
            }
        }
        fApp.Kill();
        fWeston.Stop();
        fX.Stop();
        if (fDir.empty())
            return;
        if (HasFailure())
            ScratchDirectory::Keep(fDir);
        else
            ScratchDirectory::Remove(fDir);
    }

    XvfbServer fX;
    WestonCompositor fWeston;
    AppProcess fApp;
    long long fAppStartTicks = 0;
    std::string fDir;
};

TEST_P(DisplayChoiceTest, ProgramTakesTheDisplayItsEnvironmentNames) {
    const Choice& c = GetParam();
    std::string error;
    ASSERT_TRUE(fX.Start(1024, 768, &error)) << error;
    if (c.compositor) {
        ASSERT_TRUE(
            fWeston.Start(fX.Name(), 640, 480, 1, "kiosk-shell.so", fDir + "weston.log", &error))
            << error;
    }

    std::vector<std::string> settings = {"WAYLAND_SOCKET"};
    const std::string runtime =
        c.compositor ? fWeston.ClientSettings()[1] : "XDG_RUNTIME_DIR=" + fDir;
    settings.push_back(c.runtimeDir ? runtime : "XDG_RUNTIME_DIR");
    if (!c.waylandSet)
        settings.push_back("WAYLAND_DISPLAY");
    else
        settings.push_back(c.compositor ? fWeston.ClientSettings()[0]
                                        : "WAYLAND_DISPLAY=atomarium-nobody-listens");
    settings.push_back(c.xServer ? "DISPLAY=" + fX.Name() : "DISPLAY");
    std::string program = ATOMARIUM_PATH;
    if (c.moduleMissing) {
        program = fDir + "atomarium";
        std::filesystem::copy_file(ATOMARIUM_PATH, program);
    }
    ASSERT_TRUE(fApp.Start(program, settings, fDir + "atomarium.log", &error)) << error;
    // Without its module the Wayland display says so in one line.
    const std::string moduleLine = "atomarium: no Wayland display: ";
    fAppStartTicks = ProcessTable::StartTicks(fApp.Pid());

    if (c.expect == Expect::NoDisplay) {
        int status = 0;
        ASSERT_TRUE(fApp.WaitForExit(
            std::chrono::duration_cast<std::chrono::milliseconds>(kTimeout), &status));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string log = fApp.Log();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(log.rfind(c.moduleMissing ? moduleLine : "atomarium: cannot open a display", 0),
                  0u)
            << log;
        return;
    }

    Display* x = XOpenDisplay(fX.Name().c_str());
    ASSERT_NE(x, nullptr);
    const Clock::time_point deadline = Clock::now() + kTimeout;
    bool shown = false;
    while (!shown && Clock::now() < deadline && fApp.Running()) {
        shown = c.expect == Expect::X11 ? ProgramWindowsOn(x) > 0 : OutputShowsAWindow(fWeston);
        if (!shown)
            std::this_thread::sleep_for(20ms);
    }
    // Shown on the compositor, the program has made no window on the X server.
    const int onX = ProgramWindowsOn(x);
    XCloseDisplay(x);
    ASSERT_TRUE(shown) << "the window never showed\n" << fApp.Log();
    EXPECT_EQ(onX, c.expect == Expect::X11 ? 1 : 0);
    const std::string log = fApp.Log();
    if (c.moduleMissing) {
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(log.rfind(moduleLine, 0), 0u) << log;
    } else {
        EXPECT_EQ(log, "");
    }
    // With no session bus, none is launched for the X display on the program's behalf
    // (libdbus would, for the decorations' settings lookup).
    for (int pid : ProcessTable::OnDisplay(fX.Name(), fAppStartTicks))
        EXPECT_EQ(pid, fApp.Pid())
            << "started beside the program: " << ProcessTable::CommandLine(pid);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayChoiceTest,
    ::testing::Values(
        // On an output smaller than the window, which kiosk-shell makes it fill: the
        // window's geometry keeps within the fullscreen size.
        Choice{"BothPrefersWayland", true, true, true, true, Expect::Wayland},
        Choice{"UnreachableCompositorFallsBackToX11", false, true, true, true, Expect::X11},
        Choice{"NoRuntimeDirFallsBackToX11", false, true, true, false, Expect::X11},
        Choice{"UnreachableCompositorAlone", false, true, false, true, Expect::NoDisplay},
        Choice{"NoRuntimeDirAlone", false, true, false, false, Expect::NoDisplay},
        Choice{"Neither", false, false, false, true, Expect::NoDisplay},
        Choice{"MissingModuleFallsBackToX11", true, true, true, true, Expect::X11, true},
        Choice{"MissingModuleAlone", true, true, false, true, Expect::NoDisplay, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
