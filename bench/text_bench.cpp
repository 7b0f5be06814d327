// The text engine in a window on the headless display: a key's way from the display to
// its redrawn frame with a megabyte in a field, a megabyte's paste to its first frame,
// the memory a character of text costs, and the short texts the pages show.
//
// Each timed iteration injects real input through the display and stops the clock when
// the window has drawn the frame that shows it; what the window does after that frame
// (measuring the rest of a long text between messages) is waited for off the clock.
#include "bench/LongestRecordText.h"
#include "elements/ElementRecord.h"
#include "elements/RecordField.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The fields as the data pages have them: a one-line entry, and a text area in a scroll
// view that wraps its lines.
struct Fields {
    BWindow* window = nullptr;
    BTextControl* entry = nullptr;
    BTextView* area = nullptr;
};

HeadlessDriver* gDriver = nullptr;
Fields gFields;

enum Field { kEntry, kAreaLines, kAreaParagraph };

const char* FieldName(int64_t field) {
    return field == kEntry       ? "entry, one line"
           : field == kAreaLines ? "text area, lines"
                                 : "text area, one paragraph";
}

BTextView* ViewOf(int64_t field) {
    return field == kEntry ? gFields.entry->TextView() : gFields.area;
}

// A megabyte as the fields get it: words with multi-byte characters, in one line or in
// lines of about 4 KB.
std::string Megabyte(bool lines) {
    std::string text;
    text.reserve((1 << 20) + 64);
    while (text.size() < (1u << 20)) {
        text += "Helium \xc3\xbc\xe2\x82\xac lightest g/cm\xc2\xb3 ";
        if (lines && text.size() % 4000 < 28)
            text += '\n';
    }
    return text;
}

void Locked(const std::function<void()>& body) {
    gDriver->WithLock(gFields.window, body);
}

// Injects `act`, then waits until the display holds a frame of the window that differs
// from the one before, as a screen would show it; returns the time that took, in
// seconds, and lets the window finish its work off the clock. It reads the frames the
// display was given and never takes the window's lock, so it does not hold the window up.
double ToFrame(const std::function<void()>& act) {
    const uint32 id = gDriver->NativeId(gFields.window);
    const HeadlessImage before = gDriver->Screen().WindowImage(id);
    const Clock::time_point start = Clock::now();
    act();
    for (;;) {
        if (gDriver->Screen().WindowImage(id).Pixels() != before.Pixels())
            break;
        if (Clock::now() - start > std::chrono::seconds(20))
            throw DriverError("no frame showed the input within 20 s");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    gDriver->WaitUntilIdle(60'000'000);
    return seconds;
}

void Focus(BTextView* view) {
    BPoint where;
    Locked([&] { where = view->Bounds().LeftTop() + BPoint(4, 4); });
    gDriver->Click(view, where);
    gDriver->WaitUntilIdle();
}

void Fill(int64_t field, const std::string& text) {
    BTextView* view = ViewOf(field);
    Locked([&] {
        if (field == kEntry)
            gFields.entry->SetText(text.c_str());
        else
            view->SetText(text.c_str());
    });
    gDriver->WaitUntilIdle(60'000'000);
    Focus(view);
}

void Report(benchmark::State& state, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        return;
    state.counters["median_ms"] = samples[samples.size() / 2] * 1e3;
    state.counters["max_ms"] = samples.back() * 1e3;
}

size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// What a megabyte pasted into an empty field adds to the resident memory, once it is
// laid out and a few keys have been typed into it, per byte of text. The clipboard's
// copy is made before the first reading.
void BM_MemoryPerCharacter(benchmark::State& state) {
    const int64_t field = state.range(0);
    BTextView* view = ViewOf(field);
    const std::string pasted = Megabyte(field == kAreaLines);
    double perCharacter = 0;
    for (auto _ : state) {
        Fill(field, "");
        Display::Current()->SetClipboardText(pasted);
        gDriver->WaitUntilIdle();
        const size_t before = ResidentBytes();
        gDriver->PressKey("Ctrl+V");
        gDriver->WaitUntilIdle(60'000'000);
        gDriver->TypeText("abc def");
        gDriver->PressKey("Home");
        gDriver->WaitUntilIdle(60'000'000);
        const size_t after = ResidentBytes();
        int32 length = 0;
        Locked([&] { length = view->TextLength(); });
        perCharacter = double(after > before ? after - before : 0) / double(length);
    }
    state.counters["bytes_per_char"] = perCharacter;
    state.SetLabel(FieldName(field));
}
// Memory is read first, before the other benchmarks have grown the heap; it is the more
// telling run on its own (--benchmark_filter=Memory).
BENCHMARK(BM_MemoryPerCharacter)
    ->Arg(kEntry)
    ->Arg(kAreaLines)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Keys in the middle of a megabyte: typing, deleting and moving, each to its frame.
void BM_KeyToFrameIn1MB(benchmark::State& state) {
    const int64_t field = state.range(0);
    BTextView* view = ViewOf(field);
    const std::string text = Megabyte(field == kAreaLines);
    Fill(field, text);
    Locked([&] { view->Select(int32(text.size() / 2), int32(text.size() / 2)); });
    // Each round leaves the text and the caret as they were, and every key moves the caret
    // or changes the text; a one-line entry has no lines to go up and down in.
    std::vector<std::string> keys = {"z", "Left", "Right", "BackSpace", "x", "Left", "Delete"};
    if (field != kEntry) {
        keys.push_back("Down");
        keys.push_back("Up");
    }
    std::vector<double> samples;
    size_t k = 0;
    for (auto _ : state) {
        const std::string& key = keys[k++ % keys.size()];
        const double seconds = ToFrame([&] {
            if (key.size() == 1)
                gDriver->TypeText(key);
            else
                gDriver->PressKey(key);
        });
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    Report(state, samples);
    state.SetLabel(FieldName(field));
}
BENCHMARK(BM_KeyToFrameIn1MB)
    ->Arg(kEntry)
    ->Arg(kAreaLines)
    ->Arg(kAreaParagraph)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// A megabyte pasted over a megabyte, to the first frame that shows it.
void BM_Paste1MBToFirstFrame(benchmark::State& state) {
    const int64_t field = state.range(0);
    BTextView* view = ViewOf(field);
    const std::string pasted = Megabyte(field == kAreaLines);
    Fill(field, std::string(pasted.rbegin(), pasted.rend()));
    Display::Current()->SetClipboardText(pasted);
    gDriver->WaitUntilIdle();
    std::vector<double> samples;
    for (auto _ : state) {
        Locked([&] { view->SelectAll(); });
        gDriver->WaitUntilIdle();
        const double seconds = ToFrame([&] { gDriver->PressKey("Ctrl+V"); });
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    Report(state, samples);
    state.SetLabel(FieldName(field));
}
BENCHMARK(BM_Paste1MBToFirstFrame)
    ->Arg(kEntry)
    ->Arg(kAreaLines)
    ->Arg(kAreaParagraph)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

long StatusKb(const char* key) {
    long kb = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = std::strlen(key);
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, key, n) == 0)
                kb = std::atol(line + n);
        std::fclose(status);
    }
    return kb;
}

// A paste of 100 MiB into an empty field: the time to its first frame, then to the window
// being idle again; a key typed right after the first frame, to the frame that shows it,
// while the rest of the text is still being measured; and the memory the text adds
// (resident when idle, and the peak on the way), over its size. The clipboard's copy and
// the benchmark's own are made before the first reading.
void BM_Paste100MB(benchmark::State& state) {
    const int64_t field = state.range(0);
    std::string pasted;
    {
        const std::string mb = Megabyte(field == kAreaLines);
        pasted.reserve(100 * mb.size());
        for (int i = 0; i < 100; ++i)
            pasted += mb;
    }
    for (auto _ : state) {
        Fill(field, "");
        Display::Current()->SetClipboardText(pasted);
        gDriver->WaitUntilIdle();
        const size_t residentBefore = ResidentBytes();
        const long peakBefore = StatusKb("VmHWM:");
        const uint32 id = gDriver->NativeId(gFields.window);
        auto waitForFrame = [&](const HeadlessImage& before, Clock::time_point start) {
            while (gDriver->Screen().WindowImage(id).Pixels() == before.Pixels()) {
                if (Clock::now() - start > std::chrono::seconds(60))
                    throw DriverError("no frame showed the input within 60 s");
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        Clock::time_point start = Clock::now();
        HeadlessImage before = gDriver->Screen().WindowImage(id);
        gDriver->PressKey("Ctrl+V");
        const double firstFrame = waitForFrame(before, start);
        const Clock::time_point shown = Clock::now();
        before = gDriver->Screen().WindowImage(id);
        gDriver->PressKey("x");
        const double key = waitForFrame(before, Clock::now());
        gDriver->WaitUntilIdle(600'000'000);
        const double idle = std::chrono::duration<double>(Clock::now() - shown).count();
        state.SetIterationTime(firstFrame);
        state.counters["first_frame_ms"] = firstFrame * 1e3;
        state.counters["key_ms"] = key * 1e3;
        state.counters["idle_after_first_frame_ms"] = idle * 1e3;
        state.counters["resident_per_byte"] =
            double(ResidentBytes() - residentBefore) / double(pasted.size());
        state.counters["peak_per_byte"] =
            double(StatusKb("VmHWM:") - peakBefore) * 1024 / double(pasted.size());
    }
    state.SetLabel(FieldName(field));
}
BENCHMARK(BM_Paste100MB)
    ->Arg(kEntry)
    ->Arg(kAreaLines)
    ->Arg(kAreaParagraph)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The pages' own texts: the longest one set into a field and drawn, and a key typed at
// its end to its frame.
void BM_ShortTextSetAndDraw(benchmark::State& state) {
    const int64_t field = state.range(0);
    BTextView* view = ViewOf(field);
    const std::string text = LongestRecordText();
    for (auto _ : state) {
        Locked([&] {
            if (field == kEntry)
                gFields.entry->SetText(text.c_str());
            else
                view->SetText(text.c_str());
            gFields.window->UpdateIfNeeded();
        });
    }
    gDriver->WaitUntilIdle();
    state.SetLabel(std::string(FieldName(field)) + ", " + std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_ShortTextSetAndDraw)->Arg(kEntry)->Arg(kAreaLines)->Unit(benchmark::kMicrosecond);

void BM_ShortTextKeyToFrame(benchmark::State& state) {
    const int64_t field = state.range(0);
    BTextView* view = ViewOf(field);
    const std::string text = LongestRecordText();
    Fill(field, text);
    Locked([&] { view->Select(view->TextLength(), view->TextLength()); });
    std::vector<double> samples;
    bool type = true;
    for (auto _ : state) {
        const double seconds =
            ToFrame([&] { type ? gDriver->TypeText("z") : gDriver->PressKey("BackSpace"); });
        type = !type;
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    Report(state, samples);
    state.SetLabel(std::string(FieldName(field)) + ", " + std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_ShortTextKeyToFrame)
    ->Arg(kEntry)
    ->Arg(kAreaLines)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    HeadlessDriver driver;
    gDriver = &driver;
    driver.Start();
    gFields.window =
        new BWindow(BRect(100, 100, 899, 399), "Text", B_TITLED_WINDOW, B_NOT_RESIZABLE);
    if (gFields.window->Lock()) {
        gFields.entry =
            new BTextControl(BRect(10, 10, 250, 29), "entry", "name:", nullptr, nullptr);
        gFields.entry->SetDivider(60);
        gFields.window->AddChild(gFields.entry);
        gFields.area = new BTextView(BRect(10, 50, 389, 139), "area", BRect(0, 0, 379, 89),
                                     B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
        gFields.window->AddChild(new BScrollView("scroll", gFields.area,
                                                 B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW, false,
                                                 true, B_FANCY_BORDER));
        gFields.window->Show();
        gFields.window->Unlock();
    }
    driver.WaitUntilIdle();
    driver.Activate(gFields.window);
    driver.WaitUntilIdle();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    driver.Stop();
    gDriver = nullptr;
    return 0;
}
