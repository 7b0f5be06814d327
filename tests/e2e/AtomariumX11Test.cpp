// The real program as an X client on a server of the test's own, driven with xdotool
// like a user would, and checked against what atomarium-shot renders for the same input.

#include "tests/display/XvfbServer.h"
#include "tests/e2e/AppProcess.h"
#include "tests/e2e/RgbImage.h"
#include "tests/e2e/XInspector.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The headless tool's virtual screen, so that pop-ups land in the same places.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// The main window's content frame, BRect(5, 22, 792, 570).
constexpr int kContentLeft = 5;
constexpr int kContentTop = 22;
constexpr int kContentWidth = 788;
constexpr int kContentHeight = 549;

// Generous for a loaded two-core machine; each is a deadline, not a pause.
constexpr auto kStartTimeout = 10s;
constexpr auto kFrameTimeout = 5s;
constexpr auto kExitTimeout = 5s;

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a shell command; its exit status and its standard output and error.
CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool HaveTool(const char* name) {
    return access((std::string("/usr/bin/") + name).c_str(), X_OK) == 0;
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// When the process started, in clock ticks since boot; -1 when it has gone.
long long StartTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The fields after the command name, which may hold blanks and parentheses itself;
    // the start time is the 20th of them.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; i++) {
    }
    return fields ? std::atoll(field.c_str()) : -1;
}

// The pids of processes started since `sinceTicks`, other than this one, whose
// environment names the display: a helper the program might have left behind. Older
// ones are left out, as a shell that once had a server of that number would be.
std::vector<int> ProcessesOnDisplay(const std::string& display, long long sinceTicks) {
    std::vector<int> found;
    const std::string needle = "DISPLAY=" + display;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == getpid() || StartTicks(pid) < sinceTicks)
            continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/environ", std::ios::binary);
        std::string variable;
        while (std::getline(in, variable, '\0')) {
            if (variable == needle) {
                found.push_back(pid);
                break;
            }
        }
    }
    closedir(proc);
    return found;
}

// One user action, as the headless tool takes it and as xdotool performs it.
struct Step {
    enum class Kind { Press, Tab, Click, Type, Key };
    Kind kind;
    std::string text; // button label, tab title, typed text or key name
    int x = 0;        // for Click, in content coordinates
    int y = 0;

    std::vector<std::string> ToolArguments() const {
        switch (kind) {
        case Kind::Press:
            return {"--press", text};
        case Kind::Tab:
            return {"--tab", text};
        case Kind::Click:
            return {"--click", std::to_string(x) + "," + std::to_string(y)};
        case Kind::Type:
            return {"--type", text};
        case Kind::Key:
            return {"--key", text};
        }
        return {};
    }

    bool MovesThePointer() const {
        return kind == Kind::Press || kind == Kind::Tab || kind == Kind::Click;
    }

    // The xdotool command line; a pointer step goes where the headless tool put its
    // pointer, the pixel that holds that point.
    std::string XdotoolArguments(double pointerX, double pointerY) const {
        if (MovesThePointer())
            return "mousemove " + std::to_string(int(std::floor(pointerX))) + " " +
                   std::to_string(int(std::floor(pointerY))) + " click 1";
        if (kind == Kind::Type)
            return "type " + Quote(text);
        // The tool's key names are X keysym names but for two.
        std::string modifiers;
        std::string key = text;
        for (auto [tool, x11] : {std::pair{"Shift+", "shift+"}, std::pair{"Ctrl+", "ctrl+"}}) {
            if (key.rfind(tool, 0) == 0) {
                modifiers = x11;
                key = key.substr(std::strlen(tool));
            }
        }
        if (key == "Enter")
            key = "Return";
        else if (key == "Space")
            key = "space";
        key = modifiers + key;
        return "key " + key;
    }

    std::string Describe() const {
        std::string text;
        for (const std::string& argument : ToolArguments())
            text += (text.empty() ? "" : " ") + argument;
        return text;
    }
};

class AtomariumX11Test : public ::testing::Test {
protected:
    XvfbServer fServer;
    XInspector fX;
    AppProcess fApp;
    std::string fDir;
    unsigned long fWindow = 0;
    RgbImage fStartImage;
    RgbImage fLastGrab;
    long long fAppStartTicks = 0;

    void SetUp() override {
        if (!XvfbServer::Available())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        if (!HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
        std::string pattern = ::testing::TempDir() + "atomarium-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        fDir = pattern + "/";

        std::string error;
        ASSERT_TRUE(fServer.Start(kScreenWidth, kScreenHeight, &error)) << error;
        ASSERT_TRUE(fX.Open(fServer.Name(), &error)) << error;
        // The headless pointer starts at the screen's origin, outside the window; the
        // server's starts in the middle, over the table. Start both alike.
        ASSERT_EQ(Xdotool("mousemove 0 0").status, 0);

        ASSERT_NO_FATAL_FAILURE(RunTool({"--shot", fDir + "start.png"}));
        ASSERT_TRUE(RgbImage::ReadPng(fDir + "start.png", &fStartImage, &error)) << error;

        ASSERT_TRUE(fApp.Start(ATOMARIUM_PATH, {"DISPLAY=" + fServer.Name(), "WAYLAND_DISPLAY"},
                               fDir + "atomarium.log", &error))
            << error;
        fAppStartTicks = StartTicks(fApp.Pid());
        fWindow = fX.WaitForMapped("Atomarium", kStartTimeout);
        const Clock::time_point mapped = Clock::now();
        ASSERT_NE(fWindow, 0u) << "no window titled Atomarium was mapped; the program said:\n"
                               << fApp.Log();
        // Input must not race the start-up: wait until the first frame is on the screen.
        RgbImage::Difference difference = WaitForContent(fStartImage, kStartTimeout);
        const Clock::time_point drawn = Clock::now();
        ASSERT_EQ(difference.count, 0)
            << "the first frame: " << difference.Describe() << Keep("start");
        const double toMapped = Milliseconds(mapped - fApp.StartTime());
        const double toDrawn = Milliseconds(drawn - fApp.StartTime());
        std::cout << "start-up: exec to window mapped " << toMapped
                  << " ms, to first frame on the screen " << toDrawn << " ms\n";
        RecordProperty("startup_mapped_ms", std::to_string(int(toMapped)));
    }

    void TearDown() override {
        fApp.Kill();
        fX.Close();
        fServer.Stop();
        if (!HasFailure() && !fDir.empty())
            std::filesystem::remove_all(fDir);
        else if (!fDir.empty())
            std::cout << "pictures and the program's output kept in " << fDir << "\n";
    }

    CommandResult Xdotool(const std::string& arguments) const {
        return RunCommand("DISPLAY=" + fServer.Name() + " xdotool " + arguments);
    }

    // Runs atomarium-shot; its standard output.
    std::string RunTool(const std::vector<std::string>& arguments) {
        std::string command = ATOMARIUM_SHOT_PATH;
        for (const std::string& argument : arguments) {
            command += ' ';
            command += Quote(argument);
        }
        CommandResult result = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + command);
        EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
        return result.output;
    }

    RgbImage GrabContent() {
        return fX.Grab(kContentLeft, kContentTop, kContentWidth, kContentHeight);
    }

    // Waits until the window's content on the screen is the expected picture; how it
    // differs when it never gets there. The last picture read stays in fLastGrab.
    RgbImage::Difference WaitForContent(const RgbImage& expected, Clock::duration timeout) {
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            fLastGrab = GrabContent();
            RgbImage::Difference difference = expected.CompareWith(fLastGrab);
            if (difference.count == 0 || Clock::now() >= deadline)
                return difference;
            std::this_thread::sleep_for(10ms);
        }
    }

    // Saves the last picture from the screen beside the expected one; a note saying where.
    std::string Keep(const std::string& name) {
        const std::string path = fDir + name + ".x11.png";
        fLastGrab.WritePng(path);
        return "\nscreen: " + path + " (expected: " + fDir + name + ".png)";
    }

    bool WaitForGeometry(int width, int height, XInspector::Geometry* geometry) {
        const Clock::time_point deadline = Clock::now() + kFrameTimeout;
        for (;;) {
            if (fX.GeometryOf(fWindow, geometry) && geometry->width == width &&
                geometry->height == height)
                return true;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    // Sends the close request; the program must end soon with status 0, leaving no
    // window and no helper process behind.
    void CloseAndExpectCleanExit() {
        // The ids of the windows up at the close, for an X error that names one.
        std::ostringstream shown;
        for (unsigned long window : fX.MappedTopLevels())
            shown << " 0x" << std::hex << window << (window == fWindow ? " (main)" : "");
        const Clock::time_point asked = Clock::now();
        ASSERT_TRUE(fServer.SendDeleteWindow(fWindow));
        int status = 0;
        ASSERT_TRUE(fApp.WaitForExit(kExitTimeout, &status))
            << "still running " << kExitTimeout.count() << " s after the close request";
        std::cout << "close request to exit: " << Milliseconds(Clock::now() - asked) << " ms\n";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "windows up at the close:" << shown.str() << "\n"
                                          << fApp.Log();
        EXPECT_TRUE(fX.MappedTopLevels().empty());
        EXPECT_EQ(ProcessesOnDisplay(fServer.Name(), fAppStartTicks), std::vector<int>());
    }
};

TEST_F(AtomariumX11Test, WindowHasItsTitleClassPlaceAndSize) {
    EXPECT_EQ(Xdotool("getwindowname " + std::to_string(fWindow)).output, "Atomarium\n");
    EXPECT_EQ(fX.NetName(fWindow), "Atomarium");
    EXPECT_EQ(fX.ClassOf(fWindow), "atomarium/atomarium");
    const std::string geometry = Xdotool("getwindowgeometry " + std::to_string(fWindow)).output;
    EXPECT_NE(geometry.find("Position: 5,22 "), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 788x549\n"), std::string::npos) << geometry;
    // The program's other X windows (the display keeps a hidden one) stay off the screen.
    EXPECT_EQ(fX.MappedTopLevels(), std::vector<unsigned long>{fWindow});
}

// A user's session ending takes the X server away under the program: it must end, and
// say so by its status, without crashing on the way out.
TEST_F(AtomariumX11Test, LosingTheServerEndsTheProgramWithoutACrash) {
    fX.Close();
    fServer.Stop();
    int status = 0;
    ASSERT_TRUE(fApp.WaitForExit(kExitTimeout, &status))
        << "still running " << kExitTimeout.count() << " s after the server went";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << fApp.Log();
    EXPECT_NE(WEXITSTATUS(status), 0);
}

class ResizeTest : public AtomariumX11Test,
                   public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ResizeTest, SizeComesBackAndTheContentIsRedrawn) {
    const XInspector::SizeLimits limits = fX.SizeLimitsOf(fWindow);
    EXPECT_TRUE(limits.hasMin && limits.hasMax);
    EXPECT_EQ(limits.minWidth, kContentWidth);
    EXPECT_EQ(limits.minHeight, kContentHeight);
    EXPECT_EQ(limits.maxWidth, kContentWidth);
    EXPECT_EQ(limits.maxHeight, kContentHeight);

    // No window manager holds the program to its hints here; the program must refuse
    // the new size itself, and paint again whatever the smaller size cut away.
    const auto [width, height] = GetParam();
    ASSERT_EQ(Xdotool("windowsize " + std::to_string(fWindow) + " " + std::to_string(width) + " " +
                      std::to_string(height))
                  .status,
              0);
    XInspector::Geometry geometry;
    ASSERT_TRUE(WaitForGeometry(kContentWidth, kContentHeight, &geometry))
        << "still " << geometry.width << " x " << geometry.height;
    EXPECT_EQ(geometry.x, kContentLeft);
    EXPECT_EQ(geometry.y, kContentTop);
    RgbImage::Difference difference = WaitForContent(fStartImage, kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("start");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeTest,
                         ::testing::Values(std::pair{900, 600}, std::pair{400, 300}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    const char* headlessState; // a piece of the tool's final dump that shows the steps landed
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class ScenarioTest : public AtomariumX11Test, public ::testing::WithParamInterface<Scenario> {};

// Each step is done headless first, with a picture and the pointer's place after it; then
// on the X server, which must show the same picture.
TEST_P(ScenarioTest, ScreenShowsWhatTheHeadlessRunShows) {
    const std::vector<Step>& steps = GetParam().steps;
    std::vector<std::string> arguments;
    for (size_t i = 0; i < steps.size(); i++) {
        for (const std::string& argument : steps[i].ToolArguments())
            arguments.push_back(argument);
        arguments.insert(arguments.end(),
                         {"--dump", "-", "--shot", fDir + "step" + std::to_string(i) + ".png"});
    }
    const std::vector<std::string> dumps = Lines(RunTool(arguments));
    ASSERT_EQ(dumps.size(), steps.size());
    ASSERT_NE(dumps.back().find(GetParam().headlessState), std::string::npos)
        << "the headless run did not end in the expected state";

    for (size_t i = 0; i < steps.size(); i++) {
        SCOPED_TRACE("step " + std::to_string(i) + ": " + steps[i].Describe());
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(dumps[i].c_str(), "{\"pointer\":[%lf,%lf]", &x, &y), 2);
        const std::string name = "step" + std::to_string(i);
        RgbImage expected;
        std::string error;
        ASSERT_TRUE(RgbImage::ReadPng(fDir + name + ".png", &expected, &error)) << error;

        // xdotool warns of a key it does not know and goes on: any output is a fault.
        const CommandResult done = Xdotool(steps[i].XdotoolArguments(x, y));
        ASSERT_EQ(done.status, 0) << done.output;
        ASSERT_EQ(done.output, "");
        RgbImage::Difference difference = WaitForContent(expected, kFrameTimeout);
        ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep(name);
    }
    // Nothing else is up: no hint or other pop-up over the window.
    EXPECT_EQ(fX.MappedTopLevels(), std::vector<unsigned long>{fWindow});
}

using Kind = Step::Kind;

INSTANTIATE_TEST_SUITE_P(Actions, ScenarioTest,
                         ::testing::Values(Scenario{"HeliumButton",
                                                    {{Kind::Press, "He"}},
                                                    R"("label":"name:","text":"Helium")"},
                                           Scenario{"HydrogenThenNuclearTab",
                                                    {{Kind::Press, "H"}, {Kind::Tab, "Nuclear"}},
                                                    R"("selected":4)"},
                                           Scenario{"TypingIntoGroupNumber",
                                                    {{Kind::Press, "He"},
                                                     {Kind::Click, "", 180, 524},
                                                     {Kind::Type, "18x"},
                                                     {Kind::Key, "BackSpace"},
                                                     {Kind::Key, "Tab"},
                                                     {Kind::Key, "Shift+Tab"}},
                                                    R"("label":"group number:","text":"18")"}),
                         [](const auto& info) { return std::string(info.param.name); });

// How the hint is brought up, in content coordinates: onto the table, then within it.
const std::vector<std::pair<int, int>> kHintMoves = {{300, 140}, {301, 141}};

class CloseTest : public AtomariumX11Test, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseTest, CloseRequestEndsTheProgramWithStatusZero) {
    if (GetParam()) {
        for (auto [x, y] : kHintMoves) {
            ASSERT_EQ(Xdotool("mousemove " + std::to_string(kContentLeft + x) + " " +
                              std::to_string(kContentTop + y))
                          .status,
                      0);
        }
        const Clock::time_point deadline = Clock::now() + kFrameTimeout;
        while (fX.MappedTopLevels().size() < 2 && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(fX.MappedTopLevels().size(), 2u) << "the hint did not open";
    }
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

INSTANTIATE_TEST_SUITE_P(When, CloseTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "WhileTheHintIsOpen" : "AfterStartUp");
});

} // namespace
