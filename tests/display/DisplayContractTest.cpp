// One set of display-level cases, run against every display: the headless one, X11 on an
// Xvfb of the test's own, and Wayland on a weston of the test's own (its X11 backend on
// another Xvfb, so that xdotool drives both native displays with the same input). What a
// window sees of showing, stacking, activation and modality, the pointer, keys, the
// clipboard and a change of the desktop's scale must not depend on which display shows it.

#include "toolkit/display/Display.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/display/wayland/WaylandDisplay.h"
#include "toolkit/display/x11/X11Display.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/support/InterfaceDefs.h"

#include "tests/display/EventRecorder.h"
#include "tests/display/WholeFrame.h"
#include "tests/display/X11TestClient.h"
#include "tests/display/XvfbServer.h"
#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShellCommand.h"
#include "tests/wayland/WestonCompositor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace {

using Type = DisplayEvent::Type;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// Room on the X screen right of and below weston's output, where the pointer waits.
constexpr int kMargin = 64;

// The pixels of a pattern that differ from their neighbours and from every other
// window's (`seed`), so that a window is found on the screen by its pixels alone.
uint32 PatternPixel(uint32 seed, int x, int y) {
    return (uint32((x * 7 + y + seed * 53) & 0xff) << 16) |
           (uint32((x ^ (y + seed * 31)) & 0xff) << 8) | uint32((x * 3 + y * 5 + seed * 97) & 0xff);
}

DisplayFrame PatternFrame(std::shared_ptr<FrameMemory> pixels, int width, int height, uint32 seed) {
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint32 v = PatternPixel(seed, x, y);
            std::memcpy(pixels->Data() + (size_t(y) * width + x) * 4, &v, 4);
        }
    return WholeFrame(pixels, width, height);
}

RgbImage PictureOf(const DisplayFrame& frame) {
    RgbImage image(frame.width, frame.height);
    for (int y = 0; y < frame.height; y++)
        for (int x = 0; x < frame.width; x++) {
            uint32 v;
            std::memcpy(&v, frame.pixels->Data() + size_t(y) * frame.stride + x * 4, 4);
            image.SetPixel(x, y, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
        }
    return image;
}

void SetEnvironment(const std::vector<std::string>& settings) {
    for (const std::string& setting : settings) {
        const size_t equals = setting.find('=');
        if (equals == std::string::npos)
            unsetenv(setting.c_str());
        else
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
}

// One kind of display with the means to drive it as a user would.
class Driver {
public:
    virtual ~Driver() = default;
    virtual const char* Name() const = 0;
    // Starts the display's server; an empty text when it runs, else why the display
    // cannot be tested here (a skip) or, starting with "!", why it failed.
    virtual std::string Start() = 0;
    virtual Display& Screen() = 0;
    // Waits until a shown window's frame is on the screen, and learns where it is.
    virtual bool WaitShown(NativeWindowId id, const DisplayFrame& frame) = 0;
    // Where the window's content starts on the screen now, in the screen's device pixels.
    virtual std::pair<int, int> Origin(NativeWindowId id) = 0;
    // The screen's pixel there as xRGB, as the user sees it.
    virtual uint32 ScreenPixel(int x, int y) = 0;
    // Puts the pointer on a device pixel of the screen.
    virtual void MovePointerToDevicePixel(int x, int y) = 0;
    // Puts the pointer at a point of a window's content, at scale 1.
    void MovePointer(NativeWindowId id, int x, int y) {
        const auto [left, top] = Origin(id);
        MovePointerToDevicePixel(left + x, top + y);
    }
    // The window's content size in device pixels on the screen now; (0, 0) when this
    // display cannot tell.
    virtual std::pair<int, int> DeviceSize(NativeWindowId id) = 0;
    // Gives the desktop (for the headless display: the window) another scale; false
    // where the test cannot.
    virtual bool SetDesktopScale(NativeWindowId id, PixelScale scale) = 0;
    // Whether the windows stand and stack as the program asks: its own activation raises a
    // window, its placing of one is carried out, and a window behind another shows where
    // that one does not cover it. A Wayland client can neither raise nor place a window,
    // and kiosk-shell shows only the front one.
    virtual bool Stacks() const { return true; }
    // Puts the pointer on the screen where no window of the test is (a corner).
    virtual void MovePointerAway() = 0;
    virtual void Button(bool down) = 0;
    // One notch of the wheel, down (towards the user) or up.
    virtual void Wheel(bool down) = 0;
    // Keys as xdotool names them ("ctrl+shift+a") on an XKB layout ("us", "ru"); false
    // when this display cannot type them.
    virtual bool Keys(const std::string& layout, const std::string& keys) = 0;
    // Another program's side of the clipboard; false or nullopt when there is none.
    virtual bool ForeignCopy(const std::string& text) = 0;
    virtual std::optional<std::string> ForeignPaste() = 0;
    // Takes the server away as a crash would; false when the display has none.
    virtual bool LoseServer() = 0;
    // A word the one line of a lost connection names.
    virtual const char* ServerWord() const = 0;
};

class HeadlessDriver final : public Driver {
public:
    const char* Name() const override { return "headless"; }
    std::string Start() override {
        auto display = std::make_unique<HeadlessDisplay>(kScreenWidth, kScreenHeight);
        fDisplay = display.get();
        fOwned = std::move(display);
        return {};
    }
    Display& Screen() override { return *fDisplay; }
    bool WaitShown(NativeWindowId, const DisplayFrame&) override {
        return fDisplay->WaitUntilIdle();
    }
    std::pair<int, int> Origin(NativeWindowId id) override {
        fDisplay->WaitUntilIdle();
        const std::optional<HeadlessWindowInfo> info = fDisplay->Window(id);
        return info ? std::pair(int(info->frame.left), int(info->frame.top)) : std::pair(-1, -1);
    }
    uint32 ScreenPixel(int x, int y) override {
        fDisplay->WaitUntilIdle();
        const rgb_color c = fDisplay->ScreenImage().PixelAt(x, y);
        return (uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue;
    }
    void MovePointerToDevicePixel(int x, int y) override {
        fDisplay->MovePointerToDevicePixel(x, y);
    }
    std::pair<int, int> DeviceSize(NativeWindowId id) override {
        fDisplay->WaitUntilIdle();
        const HeadlessImage image = fDisplay->WindowImage(id);
        return {image.Width(), image.Height()};
    }
    bool SetDesktopScale(NativeWindowId id, PixelScale scale) override {
        fDisplay->SetWindowScale(id, scale);
        return true;
    }
    void MovePointerAway() override {
        fDisplay->MovePointer(BPoint(kScreenWidth - 1, kScreenHeight - 1));
    }
    void Button(bool down) override {
        if (down)
            fDisplay->PressButton();
        else
            fDisplay->ReleaseButton();
    }
    void Wheel(bool down) override { fDisplay->Wheel(0, down ? 1 : -1); }
    bool Keys(const std::string& layout, const std::string& keys) override {
        // The headless display takes keys already translated; its named keys are what a
        // US keyboard gives.
        if (layout != "us")
            return false;
        std::string combo;
        for (size_t start = 0; start <= keys.size();) {
            size_t plus = keys.find('+', start);
            if (plus == std::string::npos)
                plus = keys.size();
            std::string part = keys.substr(start, plus - start);
            if (part == "ctrl")
                part = "Ctrl";
            else if (part == "shift")
                part = "Shift";
            else if (part == "alt")
                part = "Alt";
            else if (part == "Return")
                part = "Enter";
            if (!combo.empty())
                combo += '+';
            combo += part;
            start = plus + 1;
        }
        return fDisplay->PressKeyNamed(combo);
    }
    bool ForeignCopy(const std::string&) override { return false; }
    std::optional<std::string> ForeignPaste() override { return std::nullopt; }
    bool LoseServer() override { return false; }
    const char* ServerWord() const override { return ""; }

private:
    std::unique_ptr<Display> fOwned;
    HeadlessDisplay* fDisplay = nullptr;
};

// What the two native displays share: an X server that xdotool drives.
class XdotoolDriver : public Driver {
public:
    void Button(bool down) override { Xdotool(down ? "mousedown 1" : "mouseup 1"); }
    void Wheel(bool down) override { Xdotool(down ? "click 5" : "click 4"); }
    void MovePointerToDevicePixel(int x, int y) override {
        Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
    }
    uint32 ScreenPixel(int x, int y) override {
        const std::vector<uint32_t> pixel = fClient.ScreenPixels(x, y, 1, 1);
        return pixel.empty() ? 0 : pixel[0] & 0xffffff;
    }
    bool Keys(const std::string& layout, const std::string& keys) override {
        if (layout != fLayout) {
            if (ShellCommand::Run("setxkbmap -display " + fServer.Name() + " " + layout).status !=
                0)
                return false;
            fLayout = layout;
        }
        return Xdotool("key " + keys).status == 0;
    }

protected:
    ShellCommand::Result Xdotool(const std::string& arguments) const {
        return ShellCommand::Run("DISPLAY=" + fServer.Name() + " xdotool " + arguments);
    }
    std::string StartServer(int width, int height) {
        if (!XvfbServer::Available() || !ShellCommand::Have("xdotool") ||
            !ShellCommand::Have("setxkbmap"))
            return "Xvfb, xdotool or setxkbmap is not installed (scripts/setup installs them)";
        std::string error;
        if (!fServer.Start(width, height, &error))
            return "!" + error;
        return {};
    }

    XvfbServer fServer;
    X11TestClient fClient;
    std::string fLayout = "us";
};

class X11Driver final : public XdotoolDriver {
public:
    const char* Name() const override { return "x11"; }
    std::string Start() override {
        if (std::string why = StartServer(kScreenWidth, kScreenHeight); !why.empty())
            return why;
        SetEnvironment({"DISPLAY=" + fServer.Name(), "WAYLAND_DISPLAY"});
        if (!fClient.Open(fServer.Name()))
            return "!cannot open a client of the test's X server";
        std::string error;
        fDisplay = X11Display::Open(&error);
        return fDisplay ? "" : "!" + error;
    }
    Display& Screen() override { return *fDisplay; }
    bool WaitShown(NativeWindowId id, const DisplayFrame&) override {
        const Clock::time_point deadline = Clock::now() + 5s;
        while (Clock::now() < deadline) {
            if (const uint32 handle = fDisplay->NativeHandle(id);
                handle && fClient.Viewable(handle))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::pair<int, int> Origin(NativeWindowId id) override {
        const xcb_rectangle_t r = fClient.Geometry(fDisplay->NativeHandle(id));
        return {r.x, r.y};
    }
    std::pair<int, int> DeviceSize(NativeWindowId id) override {
        const xcb_rectangle_t r = fClient.Geometry(fDisplay->NativeHandle(id));
        return {r.width, r.height};
    }
    bool SetDesktopScale(NativeWindowId, PixelScale scale) override {
        // As a settings daemon publishes it: 96 dots per inch at scale 1.
        fClient.SetRootResources("Xft.dpi:\t" + std::to_string(96.0 * scale.Value()) + "\n");
        return true;
    }
    void MovePointerAway() override {
        Xdotool("mousemove " + std::to_string(kScreenWidth - 1) + " " +
                std::to_string(kScreenHeight - 1));
    }
    bool ForeignCopy(const std::string& text) override {
        fOwner = std::make_unique<X11TestClient>();
        if (!fOwner->Open(fServer.Name()))
            return false;
        fOwner->OwnClipboard(text, X11TestClient::Owner::Answers);
        return true;
    }
    std::optional<std::string> ForeignPaste() override { return fClient.PasteClipboard(); }
    bool LoseServer() override {
        fServer.Stop();
        return true;
    }
    const char* ServerWord() const override { return "X server"; }

private:
    std::unique_ptr<X11TestClient> fOwner;
    std::unique_ptr<X11Display> fDisplay;
};

class WaylandDriver final : public XdotoolDriver {
public:
    explicit WaylandDriver(const char* shell = "kiosk-shell.so") : fShell(shell) {}
    ~WaylandDriver() override {
        fDisplay.reset();
        fWeston.Stop();
    }
    const char* Name() const override { return "wayland"; }
    std::string Start() override {
        if (!WestonCompositor::Available())
            return "weston is not installed (scripts/setup installs it)";
        if (std::string why = StartServer(kScreenWidth + kMargin, kScreenHeight + kMargin);
            !why.empty())
            return why;
        // weston follows the X pointer by differences from where it entered its window,
        // so the pointer waits outside it.
        Xdotool("mousemove " + std::to_string(kScreenWidth + kMargin / 2) + " " +
                std::to_string(kScreenHeight + kMargin / 2));
        // No log: a death test's child, which ends with _exit, would leave it behind.
        std::string error;
        if (!fWeston.Start(fServer.Name(), kScreenWidth, kScreenHeight, 1, fShell, "/dev/null",
                           &error))
            return "!" + error;
        if (!fClient.Open(fServer.Name()))
            return "!cannot open a client of the test's X server";
        SetEnvironment(fWeston.ClientSettings());
        SetEnvironment({"XCURSOR_SIZE=24", "XCURSOR_THEME"});
        fDisplay = WaylandDisplay::Open(&error);
        return fDisplay ? "" : "!" + error;
    }
    Display& Screen() override { return *fDisplay; }
    bool WaitShown(NativeWindowId id, const DisplayFrame& frame) override {
        // weston's output is its window at the X screen's left-top, so the window is
        // found on the X screen.
        const RgbImage picture = PictureOf(frame);
        const Clock::time_point deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            const std::vector<uint32_t> pixels =
                fClient.ScreenPixels(0, 0, kScreenWidth, kScreenHeight);
            RgbImage shot(kScreenWidth, kScreenHeight);
            for (size_t i = 0; i < pixels.size(); i++)
                shot.SetPixel(int(i % kScreenWidth), int(i / kScreenWidth),
                              uint8_t(pixels[i] >> 16), uint8_t(pixels[i] >> 8),
                              uint8_t(pixels[i]));
            int left = 0, top = 0;
            if (shot.Find(picture, &left, &top)) {
                fOrigins[id] = {left, top};
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    std::pair<int, int> Origin(NativeWindowId id) override { return fOrigins[id]; }
    // The compositor keeps the size of the surface to itself.
    std::pair<int, int> DeviceSize(NativeWindowId) override { return {0, 0}; }
    // weston's outputs keep the scale they started with.
    bool SetDesktopScale(NativeWindowId, PixelScale) override { return false; }
    bool Stacks() const override { return false; }
    void MovePointerAway() override {
        // A corner of the output, which the windows kiosk-shell centres leave free; off the
        // output weston does not always say that the pointer left.
        Xdotool("mousemove 1 " + std::to_string(kScreenHeight - 2));
    }
    bool ForeignCopy(const std::string& text) override {
        if (!ShellCommand::Have("wl-copy"))
            return false;
        const std::string file =
            ::testing::TempDir() + "contract-copy-" + std::to_string(getpid()) + ".txt";
        if (FILE* out = std::fopen(file.c_str(), "w")) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        const bool done =
            Client("wl-copy --type text/plain < " + ShellCommand::Quote(file) + " >/dev/null 2>&1")
                .status == 0;
        std::remove(file.c_str());
        return done;
    }
    std::optional<std::string> ForeignPaste() override {
        if (!ShellCommand::Have("wl-paste"))
            return std::nullopt;
        ShellCommand::Result pasted = Client("wl-paste --no-newline 2>/dev/null");
        if (pasted.status != 0)
            return std::nullopt;
        return pasted.output;
    }
    bool LoseServer() override {
        fWeston.Kill();
        return true;
    }
    const char* ServerWord() const override { return "Wayland"; }

private:
    ShellCommand::Result Client(const std::string& command) const {
        return fWeston.RunClient(command);
    }

    const char* fShell;
    WestonCompositor fWeston;
    std::unique_ptr<WaylandDisplay> fDisplay;
    std::map<NativeWindowId, std::pair<int, int>> fOrigins;
};

std::unique_ptr<Driver> MakeDriver(const std::string& name) {
    if (name == "headless")
        return std::make_unique<HeadlessDriver>();
    if (name == "x11")
        return std::make_unique<X11Driver>();
    if (name == "wayland-desktop")
        return std::make_unique<WaylandDriver>("desktop-shell.so");
    return std::make_unique<WaylandDriver>();
}

class DisplayContractTest : public ::testing::TestWithParam<const char*> {
protected:
    std::unique_ptr<Driver> fDriver;
    std::deque<EventRecorder> fRecorders;
    uint32 fSeed = 0;

    void SetUp() override {
        // Who the program is, as the application says before it opens a display.
        Display::SetIdentity({"Atomarium", "atomarium", "vnd.kelvor.Atomarium"});
        // The Compose table is the locale's; a display reads it at the first key.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        fDriver = MakeDriver(GetParam());
        const std::string why = fDriver->Start();
        if (!why.empty() && why[0] == '!')
            FAIL() << why.substr(1);
        if (!why.empty())
            GTEST_SKIP() << why;
    }

    void TearDown() override {
        fDriver.reset();
        unsetenv("LC_ALL");
    }

    Display& Screen() { return fDriver->Screen(); }

    // A test window: its pattern, drawn anew at each size the display gives it, as a
    // toolkit window does.
    struct TestWindow {
        std::atomic<NativeWindowId> id{0};
        uint32 seed = 0;
    };
    std::deque<TestWindow> fWindows;

    // Draws the window's pattern over its device pixels at its scale now.
    void Draw(NativeWindowId id, uint32 seed, int width, int height) {
        const PixelScale scale = Screen().WindowScale(id);
        const int deviceWidth = scale.ToDevice(width), deviceHeight = scale.ToDevice(height);
        DisplayFrame frame = PatternFrame(
            Screen().NewFrameMemory(id, size_t(deviceWidth) * size_t(deviceHeight) * 4),
            deviceWidth, deviceHeight, seed);
        frame.scale = scale;
        frame.dirty.clear();
        Screen().PresentFrame(id, std::move(frame));
    }

    NativeWindowId Make(EventRecorder*& recorder, BRect frame,
                        DisplayWindowKind kind = DisplayWindowKind::Titled,
                        NativeWindowId parent = 0, const std::string& title = "contract") {
        recorder = &fRecorders.emplace_back();
        TestWindow& window = fWindows.emplace_back();
        window.seed = ++fSeed;
        DisplayWindowSpec windowSpec;
        windowSpec.frame = frame;
        windowSpec.title = title;
        windowSpec.kind = kind;
        // A fixed size, so that every shell shows the window at the size it asked for.
        windowSpec.resizable = false;
        windowSpec.parent = parent;
        DisplayEventSink record = recorder->Sink();
        const NativeWindowId id =
            Screen().CreateWindow(windowSpec, [this, &window, record](const DisplayEvent& event) {
                if (event.type == Type::Resized && window.id != 0)
                    Draw(window.id, window.seed, int(event.frame.Width()) + 1,
                         int(event.frame.Height()) + 1);
                record(event);
            });
        window.id = id;
        return id;
    }

    // Makes and shows a window and waits until it is on the screen and active.
    NativeWindowId Shown(EventRecorder*& recorder, BRect frame,
                         DisplayWindowKind kind = DisplayWindowKind::Titled,
                         NativeWindowId parent = 0) {
        const NativeWindowId id = Make(recorder, frame, kind, parent);
        const int width = int(frame.Width()) + 1, height = int(frame.Height()) + 1;
        Screen().ShowWindow(id);
        Draw(id, fSeed, width, height);
        // Found by its left-top corner, which is the same at every size.
        const int cornerWidth = std::min(width, 120), cornerHeight = std::min(height, 80);
        auto corner = std::make_shared<FrameMemory>(size_t(cornerWidth) * cornerHeight * 4);
        EXPECT_TRUE(fDriver->WaitShown(id, PatternFrame(corner, cornerWidth, cornerHeight, fSeed)))
            << "window " << id << " never showed";
        EXPECT_TRUE(recorder->WaitForType(Type::Activated)) << "window " << id;
        Settle();
        return id;
    }

    static void Settle() { ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle()); }

    static bool WaitCount(const EventRecorder& events, Type type, size_t n) {
        return events.WaitFor([&](const std::vector<DisplayEvent>& all) {
            return size_t(std::count_if(all.begin(), all.end(), [&](const DisplayEvent& e) {
                       return e.type == type;
                   })) >= n;
        });
    }

    // The window whose picture the screen shows at device pixel (x, y) and the one right of
    // it, among the test's windows at scale 1; 0 for none. Waits a while for `expected`,
    // as a server shows a restacking when it gets to it.
    NativeWindowId ShownAt(int x, int y, NativeWindowId expected) {
        const Clock::time_point deadline = Clock::now() + 5s;
        NativeWindowId seen = 0;
        do {
            Settle();
            seen = 0;
            for (const TestWindow& w : fWindows) {
                const auto [left, top] = fDriver->Origin(w.id);
                if (fDriver->ScreenPixel(x, y) == PatternPixel(w.seed, x - left, y - top) &&
                    fDriver->ScreenPixel(x + 1, y) == PatternPixel(w.seed, x + 1 - left, y - top))
                    seen = w.id;
            }
            if (seen == expected)
                break;
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < deadline);
        return seen;
    }

    // The last activation event: Activated or Deactivated (MouseMoved when none).
    static Type Activation(const EventRecorder& events) {
        Type last = Type::MouseMoved;
        for (Type type : events.Types())
            if (type == Type::Activated || type == Type::Deactivated)
                last = type;
        return last;
    }

    // The last event of a type; a default one when there is none.
    static DisplayEvent Last(const EventRecorder& events, Type type) {
        std::vector<DisplayEvent> all = events.OfType(type);
        return all.empty() ? DisplayEvent{} : all.back();
    }
};

// Showing activates a window; a second shown window takes the activation from the first,
// and hiding it gives it back.
TEST_P(DisplayContractTest, ShowingActivatesAndHidingPassesTheActivationBack) {
    EventRecorder *first, *second;
    const NativeWindowId a = Shown(first, BRect(40, 40, 239, 189));
    const NativeWindowId b = Shown(second, BRect(120, 100, 359, 259));
    ASSERT_TRUE(WaitCount(*first, Type::Deactivated, 1));
    EXPECT_EQ(Activation(*first), Type::Deactivated);
    EXPECT_EQ(Activation(*second), Type::Activated);

    Screen().HideWindow(b);
    ASSERT_TRUE(WaitCount(*first, Type::Activated, 2));
    Settle();
    EXPECT_EQ(Activation(*second), Type::Deactivated);
    Screen().DestroyWindow(b);
    Screen().DestroyWindow(a);
}

// The pointer: entering, moving and pressing inside a window come in its content's
// coordinates, a second quick press is a double click, and leaving is said once.
TEST_P(DisplayContractTest, PointerEntersMovesClicksAndLeaves) {
    EventRecorder* events;
    const NativeWindowId id = Shown(events, BRect(60, 50, 359, 249));
    fDriver->MovePointer(id, 30, 40);
    // The window may have been mapped under the pointer where an earlier case left it, so
    // wait for the move itself rather than for any motion.
    ASSERT_TRUE(events->WaitFor([](const std::vector<DisplayEvent>& all) {
        for (const DisplayEvent& e : all)
            if (e.type == Type::MouseMoved && e.where == BPoint(30, 40))
                return true;
        return false;
    }));
    Settle();
    EXPECT_EQ(events->Count(Type::MouseEntered), 1u);
    EXPECT_EQ(Last(*events, Type::MouseMoved).where, BPoint(30, 40));

    fDriver->MovePointer(id, 31, 41);
    fDriver->Button(true);
    fDriver->Button(false);
    ASSERT_TRUE(WaitCount(*events, Type::MouseUp, 1));
    const DisplayEvent down = Last(*events, Type::MouseDown);
    EXPECT_EQ(down.where, BPoint(31, 41));
    EXPECT_EQ(down.buttons, B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(down.clicks, 1);
    EXPECT_EQ(Last(*events, Type::MouseUp).buttons, 0u);
    fDriver->Button(true);
    fDriver->Button(false);
    ASSERT_TRUE(WaitCount(*events, Type::MouseUp, 2));
    EXPECT_EQ(Last(*events, Type::MouseDown).clicks, 2);

    // A notch of the wheel is one step, down then up, wherever the display has it from.
    fDriver->Wheel(true);
    fDriver->Wheel(false);
    ASSERT_TRUE(WaitCount(*events, Type::MouseWheel, 2));
    const std::vector<DisplayEvent> wheel = events->OfType(Type::MouseWheel);
    EXPECT_EQ(BPoint(wheel[0].wheelX, wheel[0].wheelY), BPoint(0, 1));
    EXPECT_EQ(BPoint(wheel[1].wheelX, wheel[1].wheelY), BPoint(0, -1));

    fDriver->MovePointerAway();
    ASSERT_TRUE(WaitCount(*events, Type::MouseExited, 1));
    Settle();
    EXPECT_EQ(events->Count(Type::MouseExited), 1u);
    EXPECT_EQ(events->TypesWithoutMoves().back(), Type::MouseExited);
}

// While an alert is up, the window it belongs to takes no pointer or keys; once it has
// gone, the window takes them again.
TEST_P(DisplayContractTest, AlertBlocksItsApplicationsWindowsUntilHidden) {
    EventRecorder *mainEvents, *alertEvents;
    const NativeWindowId main = Shown(mainEvents, BRect(0, 0, kScreenWidth - 1, kScreenHeight - 1));
    const NativeWindowId alert =
        Shown(alertEvents, BRect(200, 180, 399, 279), DisplayWindowKind::Modal, main);
    mainEvents->Clear();
    fDriver->MovePointer(alert, 20, 20);
    ASSERT_TRUE(WaitCount(*alertEvents, Type::MouseMoved, 1));
    fDriver->MovePointer(main, 10, 10);
    fDriver->Button(true);
    fDriver->Button(false);
    ASSERT_TRUE(fDriver->Keys("us", "x"));
    fDriver->MovePointer(alert, 30, 30);
    ASSERT_TRUE(WaitCount(*alertEvents, Type::KeyDown, 1));
    Settle();
    EXPECT_EQ(mainEvents->Count(Type::MouseDown), 0u);
    EXPECT_EQ(mainEvents->Count(Type::KeyDown), 0u);

    Screen().HideWindow(alert);
    ASSERT_TRUE(WaitCount(*mainEvents, Type::Activated, 1));
    fDriver->MovePointer(main, 12, 12);
    fDriver->Button(true);
    fDriver->Button(false);
    ASSERT_TRUE(WaitCount(*mainEvents, Type::MouseDown, 1));
    Screen().DestroyWindow(alert);
}

// Which window is in front: the one shown last, then one clicked behind the other, then
// the one the program activates, then an alert over everything, centred over its parent.
// The active window is the one in front. Where the windows do not stand and stack as the
// program asks (Wayland), the steps that need it are left out.
TEST_P(DisplayContractTest, StackingFollowsShowingClicksActivationAndAlerts) {
    enum class Step { Show, ClickBehind, Activate, ShowAlert };
    struct StackCase {
        const char* what;
        Step step;
        int window; // 0: the large one, 1: the small one, 2: the alert
        int front;
    };
    const StackCase cases[] = {
        {"the large one shown", Step::Show, 0, 0},
        {"the small one shown over it", Step::Show, 1, 1},
        {"a click on the large one where it is behind", Step::ClickBehind, 0, 0},
        {"the program activates the small one", Step::Activate, 1, 1},
        {"an alert of the small one", Step::ShowAlert, 2, 2},
    };
    // Where they overlap at the start of the small one: (150, 110) of its content lies in
    // the large one too, and in the alert centred over it, whether the windows stand
    // where they ask or a shell centres each on its output.
    const BRect frames[] = {BRect(160, 120, 459, 359), BRect(40, 40, 299, 239),
                            BRect(0, 0, 159, 79)};
    std::vector<NativeWindowId> ids;
    std::vector<EventRecorder*> events(3);
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.step == Step::ClickBehind || c.step == Step::Activate) && !fDriver->Stacks())
            continue;
        const bool shows = c.step == Step::Show || c.step == Step::ShowAlert;
        const size_t activated = shows ? 0 : events[size_t(c.front)]->Count(Type::Activated);
        switch (c.step) {
        case Step::Show:
            ids.push_back(Shown(events[size_t(c.window)], frames[c.window]));
            break;
        case Step::ClickBehind:
            // The large one's corner, which the small one covers nowhere.
            fDriver->MovePointer(ids[0], 290, 230);
            fDriver->Button(true);
            fDriver->Button(false);
            ASSERT_TRUE(WaitCount(*events[0], Type::MouseUp, 1));
            break;
        case Step::Activate:
            Screen().ActivateWindow(ids[1]);
            break;
        case Step::ShowAlert:
            ids.push_back(Shown(events[2], frames[2], DisplayWindowKind::Modal, ids[1]));
            break;
        }
        ASSERT_TRUE(WaitCount(*events[size_t(c.front)], Type::Activated, activated + 1));
        Settle();
        for (size_t i = 0; i < ids.size(); i++)
            EXPECT_EQ(Activation(*events[i]),
                      i == size_t(c.front) ? Type::Activated : Type::Deactivated)
                << "window " << i;
        // Where the two overlap, or in the large one while it is alone.
        const bool alone = ids.size() == 1;
        const auto [left, top] = fDriver->Origin(ids[alone ? 0 : 1]);
        const NativeWindowId front = ids[size_t(c.front)];
        if (c.step != Step::ShowAlert) {
            EXPECT_EQ(ShownAt(left + (alone ? 10 : 150), top + (alone ? 10 : 110), front), front);
        }
    }
    // The alert stands centred over its parent, in front of both windows.
    const auto [parentLeft, parentTop] = fDriver->Origin(ids[1]);
    const auto [alertLeft, alertTop] = fDriver->Origin(ids[2]);
    EXPECT_EQ(ShownAt(alertLeft + 80, alertTop + 40, ids[2]), ids[2]);
    if (fDriver->Stacks()) {
        EXPECT_EQ(alertLeft - parentLeft, (260 - 160) / 2);
        EXPECT_EQ(alertTop - parentTop, (200 - 80) / 2);
        EXPECT_EQ(ShownAt(parentLeft + 150, parentTop + 110, ids[2]), ids[2]);
    }
    for (NativeWindowId id : ids)
        Screen().DestroyWindow(id);
}

// The desktop's scale changes while a window is shown: the window keeps its logical frame
// and takes the device pixels of the new scale, draws its picture at them, and the
// pointer on any of its device pixels comes back as the logical pixel that drew it.
TEST_P(DisplayContractTest, ScaleChangeResizesTheWindowAndThePointerMapsBack) {
    EventRecorder* events;
    const BRect frame(20, 20, 139, 99);
    const NativeWindowId id = Shown(events, frame);
    const uint32 seed = fSeed;
    const int width = 120, height = 80;
    for (const int units : {240, 180}) {
        const PixelScale scale = PixelScale::FromUnits(units);
        SCOPED_TRACE("scale " + std::to_string(scale.Value()));
        const size_t resized = events->Count(Type::Resized);
        if (!fDriver->SetDesktopScale(id, scale))
            GTEST_SKIP() << "the test cannot change this display's scale";
        ASSERT_TRUE(WaitCount(*events, Type::Resized, resized + 1));
        EXPECT_EQ(Screen().WindowScale(id), scale);
        EXPECT_EQ(Last(*events, Type::Resized).frame.Width(), frame.Width()) << "logical";
        const int deviceWidth = scale.ToDevice(width), deviceHeight = scale.ToDevice(height);
        // The server shows the new picture when it gets to it.
        const Clock::time_point deadline = Clock::now() + 5s;
        std::pair<int, int> origin, size;
        bool drawn = false;
        while (!drawn && Clock::now() < deadline) {
            Settle();
            origin = fDriver->Origin(id);
            size = fDriver->DeviceSize(id);
            drawn = true;
            for (auto [x, y] : {std::pair(0, 0), std::pair(deviceWidth - 1, deviceHeight - 1),
                                std::pair(deviceWidth / 2 + 1, deviceHeight / 3)})
                drawn = drawn && fDriver->ScreenPixel(origin.first + x, origin.second + y) ==
                                     PatternPixel(seed, x, y);
            if (!drawn)
                std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(drawn) << "the picture at the new scale is on the screen";
        EXPECT_EQ(size, std::pair(deviceWidth, deviceHeight));

        struct PointerCase {
            int x, y; // device pixels of the window's content
        };
        const PointerCase moves[] = {{1, 1},
                                     {2, 3},
                                     {deviceWidth / 2, deviceHeight / 2 + 1},
                                     {deviceWidth - 1, deviceHeight - 1},
                                     {0, 0}};
        for (const PointerCase& m : moves) {
            const BPoint expected(float(scale.ToLogical(m.x)), float(scale.ToLogical(m.y)));
            SCOPED_TRACE(std::to_string(m.x) + "," + std::to_string(m.y));
            const size_t moved = events->Count(Type::MouseMoved);
            fDriver->MovePointerToDevicePixel(origin.first + m.x, origin.second + m.y);
            ASSERT_TRUE(events->WaitFor([&](const std::vector<DisplayEvent>& all) {
                size_t n = 0;
                for (const DisplayEvent& e : all)
                    if (e.type == Type::MouseMoved && ++n > moved && e.where == expected)
                        return true;
                return false;
            })) << "the pointer comes back as "
                << expected.x << "," << expected.y;
        }
    }
    Screen().DestroyWindow(id);
}

struct KeyCase {
    const char* layout;
    const char* keys;
    std::string bytes;
    char latin;
    uint32 modifiers;
};

// Keys and shortcuts give the same message on every display and layout: the text the
// key types with Shift's effect, never a control code for Ctrl; the key's Latin letter
// for shortcuts; the modifiers held.
TEST_P(DisplayContractTest, KeysGiveTheirTextLatinLetterAndModifiers) {
    const uint32 ctrl = B_COMMAND_KEY | B_CONTROL_KEY;
    const KeyCase cases[] = {
        {"us", "a", "a", 'a', 0},
        {"us", "shift+a", "A", 'a', B_SHIFT_KEY},
        {"us", "ctrl+c", "c", 'c', ctrl},
        {"us", "ctrl+shift+a", "A", 'a', ctrl | B_SHIFT_KEY},
        {"us", "alt+x", "x", 'x', B_OPTION_KEY},
        {"us", "Tab", std::string(1, char(B_TAB)), 0, 0},
        {"us", "Return", std::string(1, char(B_RETURN)), 0, 0},
        {"us", "ctrl+Left", std::string(1, char(B_LEFT_ARROW)), 0, ctrl},
        {"ru", "Cyrillic_es", "\xd1\x81", 'c', 0},
        {"ru", "ctrl+Cyrillic_es", "\xd1\x81", 'c', ctrl},
        {"ru", "ctrl+shift+Cyrillic_es", "\xd0\xa1", 'c', ctrl | B_SHIFT_KEY},
    };
    EventRecorder* events;
    const NativeWindowId id = Shown(events, BRect(60, 50, 359, 249));
    fDriver->MovePointer(id, 20, 20);
    size_t seen = 0;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.keys);
        if (!fDriver->Keys(c.layout, c.keys))
            continue; // a layout this display cannot type
        ASSERT_TRUE(WaitCount(*events, Type::KeyDown, seen + 1));
        Settle();
        std::vector<DisplayEvent> downs = events->OfType(Type::KeyDown);
        ASSERT_EQ(downs.size(), seen + 1);
        const DisplayEvent& down = downs.back();
        EXPECT_EQ(down.bytes, c.bytes);
        EXPECT_EQ(down.latin, c.latin);
        EXPECT_EQ(down.modifiers, c.modifiers);
        seen = downs.size();
    }
}

// The clipboard both ways: what the program copies another program pastes, and what
// another program copies the program pastes.
TEST_P(DisplayContractTest, ClipboardGoesBothWays) {
    EventRecorder* events;
    Shown(events, BRect(60, 50, 359, 249));
    const std::string out = "Fe \xe2\x80\x94 26";
    Screen().SetClipboardText(out);
    Settle();
    EXPECT_EQ(Screen().ClipboardText(), out);
    if (std::optional<std::string> pasted = fDriver->ForeignPaste()) {
        EXPECT_EQ(*pasted, out);
    }

    const std::string in = "Na \xe2\x80\x94 11";
    if (!fDriver->ForeignCopy(in)) {
        Screen().SetClipboardText(in);
        Settle();
    }
    const Clock::time_point deadline = Clock::now() + 8s;
    std::optional<std::string> got;
    do {
        std::promise<std::optional<std::string>> answer;
        std::future<std::optional<std::string>> result = answer.get_future();
        Screen().RequestClipboardText(
            [&answer](std::optional<std::string> text) { answer.set_value(std::move(text)); });
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        got = result.get();
        // The other program's copy may still be on its way.
    } while (got != in && Clock::now() < deadline);
    EXPECT_EQ(got, in);
}

// A lost server ends the program at once: one line that says which, status 1.
TEST_P(DisplayContractTest, LostServerEndsTheProgramWithOneLine) {
    if (std::string(GetParam()) == "headless")
        GTEST_SKIP() << "the headless display has no server to lose";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string pattern =
        std::string("^atomarium: [^\n]*") + fDriver->ServerWord() + "[^\n]*\n$";
    EXPECT_EXIT(
        {
            EventRecorder* events;
            Shown(events, BRect(10, 10, 109, 109));
            fDriver->LoseServer();
            // A loaded machine may take a while; the exit comes long before this ends.
            std::this_thread::sleep_for(5s);
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(1), pattern);
}

INSTANTIATE_TEST_SUITE_P(Displays, DisplayContractTest,
                         ::testing::Values("headless", "x11", "wayland"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// Windows that a decoration of the program's own frames: a fixed size narrower than the
// title bar would like still shows, at the size it asked for, and the program goes on.
using DecoratedContractTest = DisplayContractTest;

TEST_P(DecoratedContractTest, FixedWindowNarrowerThanItsTitleBarShows) {
    for (const BRect frame : {BRect(40, 40, 139, 99), BRect(40, 40, 39 + 120, 119)}) {
        SCOPED_TRACE(testing::Message() << frame.Width() + 1 << "x" << frame.Height() + 1);
        EventRecorder* events;
        const NativeWindowId id = Shown(events, frame, DisplayWindowKind::Modal);
        Screen().DestroyWindow(id);
        Settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, DecoratedContractTest, ::testing::Values("wayland-desktop"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
