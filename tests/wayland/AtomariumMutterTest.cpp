// The real program as a client of a headless mutter of the test's own, on a session bus
// of its own, driven through mutter's remote desktop interface. Mutter has no way to read
// its output back short of a PipeWire stream, so the test reads what the program did from
// the program's own protocol log (WAYLAND_DEBUG): the buffers it attached to which
// surface, the damage it gave, the pointer events it got. Mutter draws no title bars: the
// program's come from libdecor.

#include "tests/e2e/RgbImage.h"
#include "tests/wayland/CompositorTest.h"
#include "tests/wayland/MutterCompositor.h"
#include "tests/wayland/ProtocolLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// libdecor's title bar above the content, as its cairo plug-in draws it.
constexpr int kTitleBarHeight = 24;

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
