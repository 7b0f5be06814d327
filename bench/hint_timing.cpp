// Times the panel's hint on the headless display: the delay from the first inside move
// to the pop-up's first presented frame, the spacing of its unrolling steps, how long
// it stays, and the program's CPU while it is shown.
//
//     hint_timing [--trials N]

#include "app/WindowPTEC.h"
#include "bench/AppProbe.h"
#include "bench/Samples.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BView.h"
#include "tools/ShotRunner.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) +
           (double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "hint_timing: %s\n", what.c_str());
    std::exit(1);
}

void SleepMs(double ms) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// The pop-up as the display has it now: the one Floating window, if any.
struct PopUpState {
    NativeWindowId id = 0;
    int height = 0;
    bool shown = false;
};

PopUpState PopUp(HeadlessDisplay& screen) {
    PopUpState state;
    for (const HeadlessWindowInfo& info : screen.Windows()) {
        if (info.windowSpec.kind != DisplayWindowKind::Floating)
            continue;
        state.id = info.id;
        state.shown = info.shown;
        state.height = int(info.frame.Height() + 1);
    }
    return state;
}

// Two screen points on the panel's own background (no child view there) and one on the
// data box below it.
struct Points {
    BPoint panel1, panel2, outside;
};

Points FindPoints(ShotRunner& runner) {
    WindowPTEC* window = runner.MainWindow();
    if (window == nullptr || !window->Lock())
        Fail("no main window");
    Points points;
    const bool found = AppProbe::PanelSpots(window, &points.panel1, &points.panel2);
    BPoint about;
    AppProbe::AboutButton(window, &about);
    window->Unlock();
    if (!found)
        Fail("no free spot on the panel");
    // Well below the panel, on the data pages.
    points.outside = BPoint(points.panel1.x + 30, about.y + 120);
    return points;
}

struct Trial {
    double firstFrame = -1; // ms after the first inside move
    double shownAt = -1;    // the 0-high pop-up is mapped
    std::vector<double> steps;
    std::vector<int> heights;
    double gone = -1;
};

// Moves onto the panel (an entered move, then the first inside move) and watches the
// pop-up until it has gone, polling the display every `pollMs`.
Trial Watch(ShotRunner& runner, const Points& points, double pollMs) {
    HeadlessDisplay& screen = runner.Screen();
    screen.MovePointer(points.outside);
    if (!runner.WaitUntilIdle())
        Fail("not idle");
    while (PopUp(screen).id != 0)
        SleepMs(5);
    screen.MovePointer(points.panel1);
    if (!runner.WaitUntilIdle())
        Fail("not idle");
    Trial trial;
    const double start = NowMs();
    screen.MovePointer(points.panel2);
    int lastHeight = 0;
    bool seen = false;
    while (NowMs() - start < 6000) {
        const PopUpState state = PopUp(screen);
        const double at = NowMs() - start;
        if (state.id != 0) {
            seen = true;
            if (trial.shownAt < 0 && state.shown)
                trial.shownAt = at;
            if (state.shown && state.height > 0 && state.height != lastHeight) {
                if (trial.firstFrame < 0 && !screen.WindowImage(state.id).IsEmpty())
                    trial.firstFrame = at;
                if (trial.firstFrame >= 0) {
                    trial.steps.push_back(at);
                    trial.heights.push_back(state.height);
                    lastHeight = state.height;
                }
            }
        } else if (seen) {
            trial.gone = at;
            break;
        }
        SleepMs(pollMs);
    }
    return trial;
}

// Starts a hint without watching it, then measures the process's CPU over most of the
// time it is shown.
double CpuWhileShown(ShotRunner& runner, const Points& points, double* windowMs) {
    HeadlessDisplay& screen = runner.Screen();
    screen.MovePointer(points.outside);
    if (!runner.WaitUntilIdle())
        Fail("not idle");
    while (PopUp(screen).id != 0)
        SleepMs(5);
    screen.MovePointer(points.panel1);
    if (!runner.WaitUntilIdle())
        Fail("not idle");
    screen.MovePointer(points.panel2);
    SleepMs(500); // opened and unrolled
    if (PopUp(screen).id == 0)
        Fail("no pop-up to measure");
    const double cpu0 = ProcessCpuMs();
    const double t0 = NowMs();
    SleepMs(2000);
    const double cpu1 = ProcessCpuMs();
    *windowMs = NowMs() - t0;
    return 100.0 * (cpu1 - cpu0) / *windowMs;
}

} // namespace

int main(int argc, char** argv) {
    int trials = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--trials") == 0)
            trials = std::atoi(argv[i + 1]);
    }
    ShotRunner runner;
    const Points points = FindPoints(runner);

    Samples delay, mapped, spacing, stays, steps, cpu;
    int finalHeight = 0;
    for (int t = 0; t < trials; ++t) {
        const Trial trial = Watch(runner, points, 0.2);
        if (std::getenv("HINT_TRACE") != nullptr) {
            for (size_t k = 0; k < trial.steps.size(); ++k)
                std::printf("    %8.3f ms: %d pixels high\n", trial.steps[k], trial.heights[k]);
        }
        if (trial.firstFrame < 0 || trial.gone < 0)
            Fail("trial " + std::to_string(t) + ": no complete hint");
        delay.Add(trial.firstFrame);
        mapped.Add(trial.shownAt);
        // The pop-up is mapped one pixel high (its frame's height is 0) until the first
        // unrolling step; only the steps themselves count for their spacing.
        int unrolled = 0;
        for (size_t k = 0; k < trial.steps.size(); ++k) {
            if (trial.heights[k] < 3)
                continue;
            if (k > 0 && trial.heights[k - 1] >= 3)
                spacing.Add(trial.steps[k] - trial.steps[k - 1]);
            ++unrolled;
        }
        steps.Add(double(unrolled));
        finalHeight = trial.heights.back();
        stays.Add(trial.gone - trial.shownAt);
    }
    for (int t = 0; t < std::max(1, trials / 2); ++t) {
        double windowMs = 0;
        cpu.Add(CpuWhileShown(runner, points, &windowMs));
    }

    std::printf("Hint on the headless display (ms; %d trials, the display polled every 0.2 ms)\n",
                trials);
    std::printf("  first inside move to the pop-up mapped (0 high): %s\n",
                mapped.Summary().c_str());
    std::printf("  first inside move to its first presented frame:  %s\n", delay.Summary().c_str());
    std::printf("  spacing of the unrolling steps:                  %s\n",
                spacing.Summary().c_str());
    std::printf("  steps per hint: median %.0f, ending %d pixels high\n", steps.Median(),
                finalHeight);
    std::printf("  mapped to gone (the time it stays):              %s\n", stays.Summary().c_str());
    std::printf("  CPU while shown (%% of one core):                %s\n", cpu.Summary().c_str());
    const bool delayMet = delay.Max() <= 160 && delay.Min() >= 140;
    const bool staysMet = stays.Max() <= 2660 && stays.Min() >= 2640;
    const bool stepsMet = spacing.Percentile(0.05) >= 10 && spacing.Percentile(0.95) <= 14;
    std::printf("  goal delay 150 +- 10: %s; stays 2650 +- 10: %s; steps 12 +- 2: %s; CPU <= 3 %%: "
                "%s\n",
                delayMet ? "met" : "missed", staysMet ? "met" : "missed",
                stepsMet ? "met" : "missed", cpu.Max() <= 3 ? "met" : "missed");
    return 0;
}
