// The real program as a client of a headless mutter of the test's own, on a session bus
// of its own, driven through mutter's remote desktop interface. Mutter has no way to read
// its output back short of a PipeWire stream, so the test reads what the program did from
// the program's own protocol log (WAYLAND_DEBUG): the buffers it attached to which
// surface, the damage it gave, the pointer events it got. Mutter draws no title bars: the
// program's come from libdecor.

#include "tests/e2e/RgbImage.h"
#include "tests/wayland/CompositorTest.h"
#include "tests/wayland/MutterCompositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// libdecor's title bar above the content, as its cairo plug-in draws it.
constexpr int kTitleBarHeight = 24;

// What the program's protocol log says, read from its start each time.
struct ProtocolLog {
    struct Attached {
        int width = 0, height = 0;
        size_t line = 0; // where in the log
    };
    std::string mainSurface;             // the main window's toplevel wl_surface
    std::set<std::string> frameSurfaces; // subsurfaces of the main one (libdecor's)
    std::vector<Attached> mainBuffers;   // buffers attached to the main surface, in order
    std::vector<Attached> frameBuffers;  // and to libdecor's
    // The main surface's damage after line `since`, as one bounding box.
    int damageLeft = 1 << 30, damageTop = 1 << 30, damageRight = -1, damageBottom = -1;
    // The pointer's last place on the main surface, and since which line it has been there.
    bool pointerOnMain = false;
    double pointerX = 0, pointerY = 0;
    size_t buttons = 0;       // button events on the main surface
    size_t pointerEvents = 0; // enters and motions anywhere

    static ProtocolLog Read(const std::string& text, size_t damageSince = 0) {
        static const std::regex xdgSurface(
            R"(-> xdg_wm_base[@#]\d+\.get_xdg_surface\(new id xdg_surface[@#]\d+, wl_surface[@#](\d+)\))");
        static const std::regex subsurface(
            R"(get_subsurface\(new id wl_subsurface[@#]\d+, wl_surface[@#](\d+), wl_surface[@#](\d+)\))");
        static const std::regex buffer(
            R"(create_buffer\(new id wl_buffer[@#](\d+), \d+, (\d+), (\d+), )");
        static const std::regex attach(R"(-> wl_surface[@#](\d+)\.attach\(wl_buffer[@#](\d+))");
        static const std::regex damage(
            R"(-> wl_surface[@#](\d+)\.damage_buffer\((-?\d+), (-?\d+), (\d+), (\d+)\))");
        static const std::regex enter(
            R"( wl_pointer[@#]\d+\.enter\(\d+, wl_surface[@#](\d+), ([-\d.]+), ([-\d.]+)\))");
        static const std::regex motion(
            R"( wl_pointer[@#]\d+\.motion\(\d+, ([-\d.]+), ([-\d.]+)\))");
        static const std::regex leave(R"( wl_pointer[@#]\d+\.leave\()");
        static const std::regex button(R"( wl_pointer[@#]\d+\.button\()");
        ProtocolLog log;
        std::map<std::string, std::pair<int, int>> sizes;
        std::istringstream in(text);
        size_t number = 0;
        for (std::string line; std::getline(in, line); number++) {
            std::smatch m;
            if (log.mainSurface.empty() && std::regex_search(line, m, xdgSurface)) {
                log.mainSurface = m[1];
            } else if (std::regex_search(line, m, subsurface)) {
                if (m[2] == log.mainSurface)
                    log.frameSurfaces.insert(m[1]);
            } else if (std::regex_search(line, m, buffer)) {
                sizes[m[1]] = {std::stoi(m[2]), std::stoi(m[3])};
            } else if (std::regex_search(line, m, attach)) {
                const auto size = sizes[m[2]];
                const Attached attached = {size.first, size.second, number};
                if (m[1] == log.mainSurface)
                    log.mainBuffers.push_back(attached);
                else if (log.frameSurfaces.count(m[1]))
                    log.frameBuffers.push_back(attached);
            } else if (std::regex_search(line, m, damage)) {
                if (m[1] == log.mainSurface && number >= damageSince) {
                    const int x = std::stoi(m[2]), y = std::stoi(m[3]);
                    log.damageLeft = std::min(log.damageLeft, x);
                    log.damageTop = std::min(log.damageTop, y);
                    log.damageRight = std::max(log.damageRight, x + std::stoi(m[4]) - 1);
                    log.damageBottom = std::max(log.damageBottom, y + std::stoi(m[5]) - 1);
                }
            } else if (std::regex_search(line, m, enter)) {
                log.pointerOnMain = m[1] == log.mainSurface;
                log.pointerX = std::stod(m[2]);
                log.pointerY = std::stod(m[3]);
                log.pointerEvents++;
            } else if (std::regex_search(line, m, motion)) {
                log.pointerX = std::stod(m[1]);
                log.pointerY = std::stod(m[2]);
                log.pointerEvents++;
            } else if (std::regex_search(line, leave)) {
                log.pointerOnMain = false;
            } else if (std::regex_search(line, button)) {
                log.buttons += log.pointerOnMain;
            }
        }
        log.lines = number;
        return log;
    }
    size_t lines = 0;
};

class AtomariumMutterTest : public CompositorTest {
protected:
    MutterCompositor fMutter;

    bool Screenshot(RgbImage*, std::string* error) override {
        *error = "mutter shows its output only to a PipeWire stream";
        return false;
    }
    const char* CompositorName() const override { return "mutter"; }
    // Steers the pointer onto the pixel (x, y) of the window's content: mutter moves it
    // only by accelerated relative motions, so it goes in short steps, each by what is
    // left to go as the program last saw it. From outside the content it goes to the top
    // left corner, where motions stop, and from there to the monitor's middle, which the
    // window covers.
    void MovePointer(int x, int y) override {
        fPointerX = x;
        fPointerY = y;
        constexpr double kStep = 24;
        for (int step = 0; step < 100; step++) {
            const ProtocolLog log = ProtocolLog::Read(fApp.ErrorLog());
            if (log.pointerOnMain && int(std::floor(log.pointerX)) == x &&
                int(std::floor(log.pointerY)) == y)
                return;
            std::string error;
            if (log.pointerOnMain) {
                const double dx = std::clamp(x + 0.5 - log.pointerX, -kStep, kStep);
                const double dy = std::clamp(y + 0.5 - log.pointerY, -kStep, kStep);
                ASSERT_TRUE(fMutter.MovePointerBy(dx, dy, &error)) << error;
            } else {
                ASSERT_TRUE(
                    fMutter.MovePointerBy(-4.0 * kScreenWidth, -4.0 * kScreenHeight, &error))
                    << error;
                for (int i = 0; i < 16; i++)
                    ASSERT_TRUE(
                        fMutter.MovePointerBy(kScreenWidth / 32.0, kScreenHeight / 32.0, &error))
                        << error;
            }
            ProtocolLog after;
            WaitForLog([&](const ProtocolLog& l) { return l.pointerEvents > log.pointerEvents; },
                       &after, 0, 2s);
        }
        FAIL() << "the pointer never reached " << x << "," << y << " of the content";
    }

    void SetUp() override {
        if (!MutterCompositor::Available())
            GTEST_SKIP() << "mutter is not installed (scripts/setup installs it)";
        ASSERT_NO_FATAL_FAILURE(MakeDirectory());
        std::string error;
        ASSERT_TRUE(fMutter.Start(kScreenWidth, kScreenHeight, fDir, &error)) << error;
        std::vector<std::string> settings = fMutter.ClientSettings();
        settings.push_back("WAYLAND_DEBUG=1");
        ASSERT_TRUE(fApp.Start(ATOMARIUM_PATH, settings, fDir + "atomarium.log", &error, {},
                               fDir + "protocol.log"))
            << error;
    }

    void TearDown() override {
        fApp.Kill();
        fMutter.Stop();
        KeepOrRemoveDirectory();
    }

    // Waits until the program's log says `done`; the log it said it in.
    template <typename Done>
    bool WaitForLog(Done done, ProtocolLog* log, size_t damageSince = 0,
                    Clock::duration timeout = 15s) {
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            *log = ProtocolLog::Read(fApp.ErrorLog(), damageSince);
            if (done(*log))
                return true;
            if (Clock::now() >= deadline || !fApp.Running())
                return false;
            std::this_thread::sleep_for(20ms);
        }
    }
};

// The window opens at its logical size under libdecor's title bar, takes the pointer
// where its content is, and a push of an element makes it draw the pages where they
// change headless.
TEST_F(AtomariumMutterTest, OpensDecoratedAndAPushFillsThePages) {
    ProtocolLog log;
    ASSERT_TRUE(WaitForLog(
        [](const ProtocolLog& l) { return !l.mainBuffers.empty() && !l.frameBuffers.empty(); },
        &log))
        << "no frame of the main window, or no title bar (see " << fDir << "protocol.log)";
    EXPECT_EQ(log.mainBuffers.back().width, kContentWidth);
    EXPECT_EQ(log.mainBuffers.back().height, kContentHeight);
    bool titleBar = false;
    for (const ProtocolLog::Attached& b : log.frameBuffers)
        titleBar = titleBar || (b.width >= kContentWidth && b.height == kTitleBarHeight);
    EXPECT_TRUE(titleBar) << "libdecor drew no title bar over the window's width";

    std::istringstream dumps(RunTool(
        {"--shot", fDir + "start.png", "--press", "He", "--dump", "-", "--shot", fDir + "he.png"}));
    int x = 0, y = 0;
    ASSERT_TRUE(NextDumpedPointer(dumps, &x, &y));
    const RgbImage::Difference changed =
        ReadPicture("start.png").CompareWith(ReadPicture("he.png"));
    ASSERT_GT(changed.count, 0);

    ASSERT_NO_FATAL_FAILURE(MovePointer(x, y));
    const size_t since = ProtocolLog::Read(fApp.ErrorLog()).lines;
    std::string error;
    ASSERT_TRUE(fMutter.Click(1, &error)) << error;
    ASSERT_TRUE(WaitForLog(
        [&](const ProtocolLog& l) {
            return l.buttons >= 2 && l.damageRight >= changed.right &&
                   l.damageBottom >= changed.bottom && l.damageLeft <= changed.left &&
                   l.damageTop <= changed.top;
        },
        &log, since))
        << "the program did not draw the pages after the push: " << log.buttons
        << " button events, damage " << log.damageLeft << "," << log.damageTop << " to "
        << log.damageRight << "," << log.damageBottom
        << "; changed headless: " << changed.Describe();
}

} // namespace
