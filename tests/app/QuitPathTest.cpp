// The application's quit path with more windows open than the main one: however the
// quit request arrives, the application quits every window, without asking any, before
// its Run returns.

#include "app/Application1.h"
#include "app/WindowPTEC.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>

namespace {

// The real application, noting how many windows its quit path left behind. The driver
// quits leftover windows itself once Run has returned, so this is the only place where
// they still show.
class ProbeApplication : public Application1 {
public:
    explicit ProbeApplication(int32* windowsLeft) : fWindowsLeft(windowsLeft) {}

    bool QuitRequested() override {
        const bool quit = Application1::QuitRequested();
        *fWindowsLeft = CountWindows();
        return quit;
    }

private:
    int32* fWindowsLeft;
};

// A window that would refuse to close if it were asked.
class StubbornWindow : public BWindow {
public:
    StubbornWindow(BRect frame, std::atomic<int>* asked, std::atomic<int>* gone)
        : BWindow(frame, "Stubborn", B_TITLED_WINDOW, 0), fAsked(asked), fGone(gone) {}
    ~StubbornWindow() override { ++*fGone; }

    bool QuitRequested() override {
        ++*fAsked;
        return false;
    }

private:
    std::atomic<int>* fAsked;
    std::atomic<int>* fGone;
};

struct QuitCase {
    const char* name;
    int extraWindows;
    // Makes the quit request and waits for Run to return.
    std::function<bool(HeadlessDriver&)> quit;
};

void PrintTo(const QuitCase& c, std::ostream* out) {
    *out << c.name;
}

class QuitPathTest : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitPathTest, EveryWindowQuitsUnasked) {
    int32 windowsLeft = -1; // written on the application thread, read after it ended
    std::atomic<int> asked{0};
    std::atomic<int> gone{0};
    HeadlessDriver driver;
    driver.Start(std::make_unique<ProbeApplication>(&windowsLeft));
    for (int i = 0; i < GetParam().extraWindows; ++i) {
        const float left = 100 + 60 * float(i);
        (new StubbornWindow(BRect(left, 600, left + 49, 649), &asked, &gone))->Show();
    }
    driver.WaitUntilIdle();
    ASSERT_EQ(driver.Windows().size(), size_t(1 + GetParam().extraWindows));

    ASSERT_TRUE(GetParam().quit(driver)) << "Run did not return";
    EXPECT_EQ(windowsLeft, 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(gone, GetParam().extraWindows);
}

bool PostedToTheApplication(HeadlessDriver& driver) {
    return driver.Stop();
}

bool FromTheSystem(HeadlessDriver& driver) {
    driver.Screen().RequestQuit();
    return driver.WaitForEnd();
}

bool ClosingTheMainWindow(HeadlessDriver& driver) {
    driver.RequestClose(driver.FindWindow("Atomarium"));
    return driver.WaitForEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, QuitPathTest,
    ::testing::Values(QuitCase{"PostedWithTwoWindows", 1, PostedToTheApplication},
                      QuitCase{"PostedWithFourWindows", 3, PostedToTheApplication},
                      QuitCase{"FromTheSystemWithThreeWindows", 2, FromTheSystem},
                      QuitCase{"ClosingTheMainWindowWithThreeWindows", 2, ClosingTheMainWindow}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

} // namespace
