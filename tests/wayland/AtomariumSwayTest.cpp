// The real program as a client of a sway compositor of the test's own, on wlroots'
// headless backend, driven through sway's seat commands and checked against what
// atomarium-shot renders for the same input.

#include "tests/e2e/AppProcess.h"
#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/wayland/CompositorTest.h"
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
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

class AtomariumSwayTest : public CompositorTest {
protected:
    SwayCompositor fSway;
    // Lines for sway's configuration after the fixture's own.
    std::string fConfig;

    bool Screenshot(RgbImage* image, std::string* error) override {
        return fSway.Screenshot(image, error);
    }
    const char* CompositorName() const override { return "sway"; }

    void SetUp() override {
        if (!SwayCompositor::Available())
            GTEST_SKIP() << "sway, grim or wtype is not installed (scripts/setup installs them)";
        ASSERT_NO_FATAL_FAILURE(MakeDirectory());
        std::string error;
        ASSERT_TRUE(
            fSway.Start(kScreenWidth, kScreenHeight, fScale, fConfig, fDir + "sway.log", &error))
            << error;
        ASSERT_NO_FATAL_FAILURE(RunTool({"--shot", fDir + "start.png"}));
        fStartImage = ReadPicture("start.png");

        ASSERT_TRUE(
            fApp.Start(ATOMARIUM_PATH, fSway.ClientSettings(), fDir + "atomarium.log", &error))
            << error;
        // Wherever sway puts the window (it floats, as its size is fixed), it is found by
        // its pixels.
        const Clock::time_point deadline = Clock::now() + kStartTimeout;
        bool found = false;
        while (!found && Clock::now() < deadline && fApp.Running()) {
            if (fSway.Screenshot(&fLastShot, &error))
                found = fLastShot.Find(fStartImage, &fLeft, &fTop);
            if (!found)
                std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(found) << "the program's first frame never showed whole (" << error << ")"
                           << Keep("start") << "\nthe program said:\n"
                           << fApp.Log();
    }

    void TearDown() override {
        fApp.Kill();
        fSway.Stop();
        KeepOrRemoveDirectory();
    }

    void MovePointer(int x, int y) override {
        fPointerX = x;
        fPointerY = y;
        ASSERT_TRUE(fSway.MovePointer(fLeft / fScale + x, fTop / fScale + y));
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
        std::string dump;
        ASSERT_TRUE(std::getline(dumps, dump));
        int x = 0, y = 0;
        ASSERT_TRUE(DumpedPointer(dump, &x, &y)) << dump.substr(0, 200);
        MovePointer(x, y);
        ASSERT_TRUE(fSway.Click(1));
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
    std::string dump;
    ASSERT_TRUE(std::getline(dumps, dump));
    int x = 0, y = 0;
    ASSERT_TRUE(DumpedPointer(dump, &x, &y)) << dump.substr(0, 200);
    MovePointer(x, y);
    ASSERT_TRUE(fSway.Click(1));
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

} // namespace
