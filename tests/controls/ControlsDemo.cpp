// controls-demo: one of each control in a window.
//
//     controls-demo                      on the real display
//     controls-demo --shot FILE [--alert] [--tab N]
//                                        on the headless display: writes a screenshot
//                                        of the whole screen as PNG and exits
#include "tests/controls/DemoWindow.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/display/Display.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTabView.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs the demo without a real display: show the window, click what the options ask for, save the
// picture. Each step waits for idle before the next, so that clicks meet a laid out window and the
// picture shows their result. Returns 0, or 1 after a DriverError.
int Shoot(const std::string& path, bool alert, int tab) {
    try {
        HeadlessDriver driver(1024, 768);
        driver.Start();
        auto* window = new DemoWindow(BPoint(100, 60));
        driver.WithLock(window, [&] { window->Show(); });
        driver.WaitUntilIdle();
        // Page 0 is already selected at start, so it needs no click.
        if (tab > 0) {
            BRect frame;
            // The lock covers only the reading of the frame; the click is sent after it is
            // released, as the window needs its lock to handle it.
            driver.WithLock(window, [&] { frame = window->Tabs()->TabFrame(tab); });
            driver.Click(window->Tabs(),
                         BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
            driver.WaitUntilIdle();
        }
        if (alert) {
            driver.Click(window->AlertButton(), BPoint(20, 10));
            driver.WaitUntilIdle();
        }
        driver.SaveScreenPng(path);
        driver.Stop();
    } catch (const DriverError& error) {
        std::fprintf(stderr, "controls-demo: %s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string shot;
    bool alert = false;
    int tab = 0;
    for (int i = 1; i < argc; i++) {
        // An option without its value fails this test and ends in the usage message.
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc)
            shot = argv[++i];
        else if (std::strcmp(argv[i], "--alert") == 0)
            alert = true;
        else if (std::strcmp(argv[i], "--tab") == 0 && i + 1 < argc)
            tab = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: controls-demo [--shot FILE [--alert] [--tab N]]\n");
            return 2;
        }
    }
    if (!shot.empty())
        return Shoot(shot, alert, tab);

    // The application object comes before the window, which belongs to it.
    BApplication app("application/x-vnd.atomarium-controls-demo");
    if (Display::Current() == nullptr) {
        std::fprintf(stderr, "controls-demo: %s\n", Display::OpenError().c_str());
        return 1;
    }
    auto* window = new DemoWindow(BPoint(100, 60));
    window->Show();
    // Returns once the application quits, which closing the window asks for.
    app.Run();
    return 0;
}
