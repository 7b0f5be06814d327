// Times the application's answers to input on the headless display: from the button-up
// of a push on an element button to the presented frame that shows the element's texts
// in all 26 targets, and from a tab click to the presented page. It also reports how
// much of the window each answer repainted.
//
//     response_timing [--pushes N] [--tabs N]

#include "app/WindowPTEC.h"
#include "bench/AppProbe.h"
#include "bench/Samples.h"
#include "elements/ElementRecord.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "tools/ShotRunner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Milliseconds with their fraction, on a clock that never steps back; only the difference of two
// readings means anything.
double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Running totals of the window, so a single reading says little: each loop takes one before and
// one after an answer and keeps the difference.
struct Drawn {
    int64 updates = 0;
    int64 pixels = 0;
};

// Takes the window's lock, so the loops call it outside the span between their two clock readings.
// If the lock is refused, both totals stay 0.
Drawn DrawnSoFar(WindowPTEC* window) {
    Drawn drawn;
    if (window->Lock()) {
        drawn.updates = window->UpdateCount();
        drawn.pixels = window->UpdatedPixels();
        window->Unlock();
    }
    return drawn;
}

// Ends the process at once with status 1; std::exit does not unwind main, so the runner's
// destructor is not run.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "response_timing: %s\n", what.c_str());
    std::exit(1);
}

void WaitIdle(ShotRunner& runner) {
    if (!runner.WaitUntilIdle())
        Fail("the application did not become idle");
}

} // namespace

int main(int argc, char** argv) {
    int pushes = 1000;
    int tabClicks = 500;
    // Options are read as name and value pairs: a last name without a value is ignored, and an
    // unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pushes") == 0)
            pushes = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--tabs") == 0)
            tabClicks = std::atoi(argv[i + 1]);
    }

    ShotRunner runner;
    HeadlessDisplay& screen = runner.Screen();
    WindowPTEC* window = runner.MainWindow();
    if (window == nullptr)
        Fail("no main window");
    double fullArea = 0;
    if (window->Lock()) {
        const BRect bounds = window->Bounds();
        // A BRect's edges are both inside it, so 0 to 99 has a Width of 99 but covers 100 pixels.
        fullArea = (bounds.Width() + 1) * (bounds.Height() + 1);
        window->Unlock();
    }

    const std::optional<BPoint> buttons[2] = {runner.FindButton("H"), runner.FindButton("He")};
    if (!buttons[0] || !buttons[1])
        Fail("no element buttons H and He");
    // Same order as the buttons, H at 0 and He at 1, so one index picks both the push and the
    // texts it must show.
    const AppProbe::Texts expected[2] = {AppProbe::RecordTexts(*FindElementRecord(1)),
                                         AppProbe::RecordTexts(*FindElementRecord(2))};

    Samples pushTimes;
    Samples pushAreas;
    Samples pushUpdates;
    // One push of each first, so that fonts, caches and the first layout of every page
    // are not in the figures.
    for (int i = -2; i < pushes; ++i) {
        // i = -2 gives 1, -1 gives 0, 0 gives 1. Two pushes in a row never name the same element,
        // so texts left from the last push cannot pass the check below.
        const int which = (i + 2) % 2 == 0 ? 1 : 0; // He first, then alternating
        screen.MovePointer(*buttons[which]);
        screen.PressButton();
        // The drawing of the pressed button must be over before the first readings, or it would
        // count towards the answer.
        WaitIdle(runner);
        const Drawn before = DrawnSoFar(window);
        const double start = NowMs();
        screen.ReleaseButton();
        WaitIdle(runner);
        const double end = NowMs();
        const Drawn after = DrawnSoFar(window);
        // Stays false if the lock is refused, so an unchecked push ends the run instead of being
        // counted.
        bool shown = false;
        if (window->Lock()) {
            const AppProbe::Texts texts = AppProbe::TargetTexts(window);
            shown = texts == expected[which];
            window->Unlock();
        }
        if (!shown)
            Fail("push " + std::to_string(i) + " did not show the element's texts");
        // The two warm-up pushes are checked like the others but leave no sample.
        if (i < 0)
            continue;
        pushTimes.Add(end - start);
        pushAreas.Add(double(after.pixels - before.pixels));
        pushUpdates.Add(double(after.updates - before.updates));
    }

    static const char* const kTabs[] = {"General", "Physical", "Thermodynamical", "Electronic",
                                        "Nuclear"};
    std::optional<BPoint> tabPoints[5];
    for (int t = 0; t < 5; ++t) {
        tabPoints[t] = runner.FindTab(kTabs[t]);
        if (!tabPoints[t])
            Fail(std::string("no tab ") + kTabs[t]);
    }
    Samples tabTimes;
    Samples tabAreas;
    for (int i = -5; i < tabClicks; ++i) {
        // The remainders 0, 1, 2, 3, 4 become tabs 1, 0, 2, 3, 4, and then 1 again, so each click
        // after the first goes to a tab other than the last one clicked.
        const int t = (i + 5) % 5 == 0 ? 1 : (i + 5) % 5 == 1 ? 0 : (i + 5) % 5;
        screen.MovePointer(*tabPoints[t]);
        WaitIdle(runner);
        const Drawn before = DrawnSoFar(window);
        const double start = NowMs();
        // Unlike a push, the press is inside the timed span here.
        screen.PressButton();
        screen.ReleaseButton();
        WaitIdle(runner);
        const double end = NowMs();
        const Drawn after = DrawnSoFar(window);
        // No tab has the index -1, so a refused lock fails the comparison with t.
        int selected = -1;
        if (window->Lock()) {
            selected = AppProbe::SelectedTab(window);
            window->Unlock();
        }
        if (selected != t)
            Fail(std::string("a click did not select the tab ") + kTabs[t]);
        if (i < 0)
            continue;
        tabTimes.Add(end - start);
        tabAreas.Add(double(after.pixels - before.pixels));
    }

    std::printf("Response on the headless display (ms)\n");
    std::printf("  push H/He, button-up to all 26 targets presented: %s\n",
                pushTimes.Summary().c_str());
    std::printf("  tab click to the page presented:                  %s\n",
                tabTimes.Summary().c_str());
    // Only reported: a missed goal still exits with 0.
    std::printf("  goal median push < 2 ms: %s\n", pushTimes.Median() < 2 ? "met" : "missed");
    std::printf("Area drawn (pixels; a full repaint is %.0f)\n", fullArea);
    // Each median is taken on its own, so the area and the update count need not come from the
    // same push.
    std::printf("  per push: median %.0f = %.1f %% of a full repaint, in %.0f updates\n",
                pushAreas.Median(), 100 * pushAreas.Median() / fullArea, pushUpdates.Median());
    std::printf("  per tab click: median %.0f = %.1f %% of a full repaint\n", tabAreas.Median(),
                100 * tabAreas.Median() / fullArea);
    return 0;
}
