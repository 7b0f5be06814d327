// The main window's drawing on the headless display: one fill with its redraw, a
// full-window repaint, a push with real pointer input from the button-up to the
// presented frame, and the layout of the longest texts the pages show. The screen's
// scale is ATOMARIUM_BENCH_SCALE (1 unless set: 1.5, 2 ...).
#include "app/ViewPTEC.h"
#include "app/WindowPTEC.h"
#include "bench/LongestRecordText.h"
#include "elements/ElementRecord.h"
#include "elements/SelectionCode.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BView.h"
#include "toolkit/text/TextLayout.h"
#include "tools/ShotRunner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

ShotRunner* gRunner = nullptr;

WindowPTEC* Window() {
    return gRunner->MainWindow();
}

// Pushes H and He by turns, as their messages reach the window, and draws what the
// fill made dirty.
void BM_FillWithRedraw(benchmark::State& state) {
    WindowPTEC* window = Window();
    BMessage messages[2] = {BMessage(SelectionCodeFor(1)), BMessage(SelectionCodeFor(2))};
    int64 pixels = 0;
    int which = 0;
    for (auto _ : state) {
        window->Lock();
        const int64 before = window->UpdatedPixels();
        window->MessageReceived(&messages[which]);
        window->UpdateIfNeeded();
        pixels += window->UpdatedPixels() - before;
        window->Unlock();
        which ^= 1;
    }
    gRunner->WaitUntilIdle();
    state.counters["pixels"] = benchmark::Counter(double(pixels) / double(state.iterations()));
}
BENCHMARK(BM_FillWithRedraw)->Unit(benchmark::kMicrosecond);

void BM_FullRepaint(benchmark::State& state) {
    WindowPTEC* window = Window();
    int64 pixels = 0;
    for (auto _ : state) {
        window->Lock();
        const int64 before = window->UpdatedPixels();
        window->ContentView()->Invalidate();
        window->UpdateIfNeeded();
        pixels += window->UpdatedPixels() - before;
        window->Unlock();
    }
    gRunner->WaitUntilIdle();
    state.counters["pixels"] = benchmark::Counter(double(pixels) / double(state.iterations()));
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

// The views of `window` that are shown and whose frames, in window coordinates, meet
// one of `region`'s rectangles; the window's top view counts as one of them. Found
// from the views' public geometry, apart from how the window draws.
int64 ViewsMeeting(BWindow* window, const std::vector<BRect>& region) {
    int64 count = region.empty() ? 0 : 1; // the top view covers the whole window
    auto meets = [&region](BRect frame) {
        for (const BRect& rect : region) {
            if (frame.Intersects(rect))
                return true;
        }
        return false;
    };
    std::vector<BView*> pending;
    for (int32 i = 0; i < window->CountChildren(); ++i)
        pending.push_back(window->ChildAt(i));
    while (!pending.empty()) {
        BView* view = pending.back();
        pending.pop_back();
        if (view->IsHidden())
            continue;
        if (meets(window->ConvertFromScreen(view->ConvertToScreen(view->Bounds()))))
            ++count;
        for (int32 i = 0; i < view->CountChildren(); ++i)
            pending.push_back(view->ChildAt(i));
    }
    return count;
}

// A push of H or He by turns with real pointer input, timed from the button-up to the
// moment the display holds the frame that shows the element, with everything idle.
// The pointer's move and the press before it are not timed. The counters are per push,
// press included: the main window's updates, the views they drew, and the views whose
// frames meet each update's damage (the drawn views should be no more).
void BM_PushToFrame(benchmark::State& state) {
    HeadlessDisplay& screen = gRunner->Screen();
    const std::optional<BPoint> buttons[2] = {gRunner->FindButton("H"), gRunner->FindButton("He")};
    if (!buttons[0] || !buttons[1]) {
        state.SkipWithError("no element buttons H and He");
        return;
    }
    WindowPTEC* window = Window();
    // Read and written under the window's lock.
    int64 updates = 0, meeting = 0;
    window->Lock();
    window->SetUpdateObserver([&](BWindow* drawn) {
        ++updates;
        meeting += ViewsMeeting(drawn, drawn->LastUpdateRegion());
    });
    window->Unlock();
    int which = 1;
    int64 drawn = 0;
    for (auto _ : state) {
        window->Lock();
        const int64 drawnBefore = window->ViewsDrawn();
        window->Unlock();
        screen.MovePointer(*buttons[which]);
        gRunner->WaitUntilIdle();
        screen.PressButton();
        gRunner->WaitUntilIdle();
        const auto start = std::chrono::steady_clock::now();
        screen.ReleaseButton();
        gRunner->WaitUntilIdle();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        window->Lock();
        drawn += window->ViewsDrawn() - drawnBefore;
        window->Unlock();
        which ^= 1;
    }
    window->Lock();
    window->SetUpdateObserver(nullptr);
    const double n = double(state.iterations());
    state.counters["updates"] = double(updates) / n;
    state.counters["views_drawn"] = double(drawn) / n;
    state.counters["views_meeting"] = double(meeting) / n;
    window->Unlock();
}
BENCHMARK(BM_PushToFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The longest text of both records, laid out fresh each time, wrapped to the width of
// the General page's text area and unwrapped.
void BM_LayoutLongestText(benchmark::State& state) {
    const std::string text = LongestRecordText();
    const bool wrap = state.range(0) != 0;
    for (auto _ : state) {
        TextLayout layout;
        layout.SetFont(FontChoice::Plain());
        if (wrap) {
            layout.SetWidth(480);
            layout.SetWordWrap(true);
        }
        layout.SetText(text);
        benchmark::DoNotOptimize(layout.CountLines());
        benchmark::DoNotOptimize(layout.Height());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_LayoutLongestText)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // ATOMARIUM_BENCH_SCALE=1.5 measures on a screen of that scale (1 unless set).
    const char* scale = std::getenv("ATOMARIUM_BENCH_SCALE");
    auto runner = std::make_unique<ShotRunner>(
        scale ? PixelScale::Nearest(std::strtod(scale, nullptr), 1, 3) : PixelScale(1));
    gRunner = runner.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gRunner = nullptr;
    return 0;
}
