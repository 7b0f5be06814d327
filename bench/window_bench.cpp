// The main window's drawing on the headless display: one fill with its redraw, a
// full-window repaint, and the layout of the longest texts the pages show.
#include "app/ViewPTEC.h"
#include "app/WindowPTEC.h"
#include "elements/ElementRecord.h"
#include "elements/SelectionCode.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/text/TextLayout.h"
#include "tools/ShotRunner.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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

// The longest text of both records, laid out fresh each time, wrapped to the width of
// the General page's text area and unwrapped.
std::string LongestText() {
    std::string longest;
    for (int ordinal = 1; ordinal <= 2; ++ordinal) {
        const ElementRecord* record = FindElementRecord(ordinal);
        for (const RecordFieldTarget& target : kRecordFieldTargets) {
            const std::string text = record->Text(target.field);
            if (text.size() > longest.size())
                longest = text;
        }
    }
    return longest;
}

void BM_LayoutLongestText(benchmark::State& state) {
    const std::string text = LongestText();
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
    auto runner = std::make_unique<ShotRunner>();
    gRunner = runner.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gRunner = nullptr;
    return 0;
}
