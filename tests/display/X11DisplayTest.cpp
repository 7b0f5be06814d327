#include "toolkit/display/x11/X11Display.h"
#include "toolkit/display/CursorImage.h"
#include "toolkit/display/DisplayLook.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/display/x11/X11FrameMemory.h"
#include "toolkit/display/x11/X11Settings.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/support/InterfaceDefs.h"

#include "tests/display/EventRecorder.h"
#include "tests/display/WholeFrame.h"
#include "tests/display/X11TestClient.h"
#include "tests/display/XvfbServer.h"

#include <gtest/gtest.h>

#include <png.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using Type = DisplayEvent::Type;

// A frame whose every pixel differs from its neighbours, so any shift shows; `flip`
// changes every pixel. In heap memory unless the frame's memory is given.
DisplayFrame PatternFrame(int width, int height, std::shared_ptr<FrameMemory> pixels = nullptr,
                          uint32 flip = 0) {
    if (!pixels)
        pixels = std::make_shared<FrameMemory>(size_t(width) * height * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint32 v = (uint32((x * 7 + y) & 0xff) << 16) | (uint32((x ^ y) & 0xff) << 8) |
                       uint32((x * 3 + y * 5) & 0xff);
            v ^= flip;
            std::memcpy(pixels->Data() + (size_t(y) * width + x) * 4, &v, 4);
        }
    }
    return WholeFrame(pixels, width, height);
}

// The icon file of one size as the desktop should get it: non-premultiplied ARGB, one
// word a pixel, read with libpng rather than the way the display reads it.
std::vector<uint32_t> SourceIcon(uint32_t size) {
    const std::string path =
        std::string(ATOMARIUM_ICON_DIR) + "/atomarium-" + std::to_string(size) + ".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_BGRA; // little-endian words of 0xAARRGGBB
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (image.width != size || image.height != size ||
        !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return pixels;
}

bool HaveTool(const char* name) {
    std::string path = std::string("/usr/bin/") + name;
    return access(path.c_str(), X_OK) == 0;
}

// Runs a command against the test's X server; its standard output.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    pclose(pipe);
    return out;
}

// The number after "label:" in xwininfo's output; -9999 when absent.
int Field(const std::string& text, const std::string& label) {
    size_t at = text.find(label + ":");
    if (at == std::string::npos)
        return -9999;
    return int(std::strtol(text.c_str() + at + label.size() + 1, nullptr, 10));
}

// Waits for a condition that only the X server can tell, asking it again and again.
bool Eventually(const std::function<bool()>& done, int timeoutMs = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class X11DisplayTest : public ::testing::Test {
protected:
    XvfbServer fServer;
    X11TestClient fClient;
    std::deque<EventRecorder> fRecorders;
    std::unique_ptr<X11Display> fDisplay;

    void SetUp() override { StartServer(24); }

    // A server of the given depth, a client of the test's own on it, and the display.
    void StartServer(int depth) {
        if (!XvfbServer::Available())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        for (const char* tool : {"xdotool", "xwininfo", "xprop", "import", "setxkbmap"})
            if (!HaveTool(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        std::string error;
        ASSERT_TRUE(fServer.Start(1024, 768, &error, depth)) << error;
        // Who the program is, as the application says before it opens a display.
        Display::SetIdentity({"Atomarium", "atomarium", "vnd.kelvor.Atomarium"});
        setenv("DISPLAY", fServer.Name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        // The Compose table is the locale's; the display reads it at the first key, so
        // it is set before the display's thread starts.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        ASSERT_TRUE(fClient.Open(fServer.Name()));
        if (depth == 24) {
            fDisplay = X11Display::Open(&error);
            ASSERT_NE(fDisplay, nullptr) << error;
        }
    }

    void TearDown() override {
        fDisplay.reset();
        fServer.Stop();
        unsetenv("LC_ALL");
    }

    // Shows a window and waits until the server has it on the screen with the focus.
    NativeWindowId Shown(EventRecorder*& recorder, BRect frame, const std::string& title,
                         DisplayWindowKind kind = DisplayWindowKind::Titled, bool resizable = true,
                         NativeWindowId parent = 0) {
        NativeWindowId id = Make(recorder, frame, title, kind, resizable, parent);
        fDisplay->PresentFrame(id, PatternFrame(int(frame.Width()) + 1, int(frame.Height()) + 1));
        fDisplay->ShowWindow(id);
        EXPECT_TRUE(recorder->WaitForType(Type::Activated)) << title;
        // The server maps a window after carrying out every request made for it before.
        EXPECT_TRUE(Eventually([&] { return fClient.Viewable(Handle(id)); })) << title;
        return id;
    }

    xcb_window_t Handle(NativeWindowId id) {
        Settle();
        return fDisplay->NativeHandle(id);
    }

    NativeWindowId Make(EventRecorder*& recorder, BRect frame, const std::string& title,
                        DisplayWindowKind kind = DisplayWindowKind::Titled, bool resizable = true,
                        NativeWindowId parent = 0) {
        recorder = &fRecorders.emplace_back();
        DisplayWindowSpec windowSpec;
        windowSpec.frame = frame;
        windowSpec.title = title;
        windowSpec.kind = kind;
        windowSpec.resizable = resizable;
        windowSpec.parent = parent;
        return fDisplay->CreateWindow(windowSpec, recorder->Sink());
    }

    static void Settle() { ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle()); }

    // The screen's pixels as packed RGB, read with ImageMagick's import.
    std::vector<uint8> ScreenRgb() {
        std::string path = ::testing::TempDir() + "x11_root_" + std::to_string(getpid()) + ".rgb";
        Shell("import -window root -depth 8 rgb:" + path);
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8> data((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        return data;
    }
};

TEST_F(X11DisplayTest, FixedTitledWindowAppearsWithItsTitleAndSizeAndKeepsIt) {
    EventRecorder* events;
    NativeWindowId id =
        Make(events, BRect(5, 22, 792, 570), "Atomarium", DisplayWindowKind::Titled, false);
    fDisplay->PresentFrame(id, PatternFrame(788, 549));
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));
    ASSERT_TRUE(Eventually([&] { return fDisplay->FirstFrameLatency() > 0; }));
    std::cout << "open to first frame on Xvfb: " << fDisplay->FirstFrameLatency() / 1000.0
              << " ms\n";

    std::string info = Shell("xwininfo -name Atomarium");
    EXPECT_EQ(Field(info, "Absolute upper-left X"), 5) << info;
    EXPECT_EQ(Field(info, "Absolute upper-left Y"), 22);
    EXPECT_EQ(Field(info, "Width"), 788);
    EXPECT_EQ(Field(info, "Height"), 549);
    EXPECT_NE(info.find("IsViewable"), std::string::npos);

    std::string props = Shell("xprop -name Atomarium WM_CLASS WM_NORMAL_HINTS");
    EXPECT_NE(props.find("\"atomarium\""), std::string::npos) << props;
    EXPECT_NE(props.find("minimum size: 788 by 549"), std::string::npos) << props;
    EXPECT_NE(props.find("maximum size: 788 by 549"), std::string::npos) << props;

    // No window manager enforces the hints here; the display puts the size back itself.
    std::string wid = Shell("xdotool search --name '^Atomarium$' | head -1 | tr -d '\\n'");
    Shell("xdotool windowsize " + wid + " 900 600");
    EXPECT_TRUE(Eventually([&] {
        std::string now = Shell("xwininfo -name Atomarium");
        return Field(now, "Width") == 788 && Field(now, "Height") == 549;
    }));
    Settle();
    EXPECT_EQ(events->Count(Type::Resized), 0u);
}

TEST_F(X11DisplayTest, PresentedFrameIsWhatTheScreenShows) {
    EventRecorder *events, *popEvents;
    const BRect frame(40, 60, 239, 209); // 200 x 150
    NativeWindowId id = Make(events, frame, "frame");
    NativeWindowId pop =
        Make(popEvents, BRect(300, 300, 369, 319), "pop", DisplayWindowKind::Floating, true, id);
    DisplayFrame pixels = PatternFrame(200, 150);
    DisplayFrame popPixels = PatternFrame(70, 20);
    fDisplay->PresentFrame(id, pixels);
    fDisplay->PresentFrame(pop, popPixels);
    fDisplay->ShowWindow(id);
    fDisplay->ShowWindow(pop);
    ASSERT_TRUE(events->WaitForType(Type::Activated));
    Settle();

    // The same windows composed by the headless display.
    HeadlessDisplay headless;
    DisplayWindowSpec windowSpec;
    windowSpec.frame = frame;
    NativeWindowId hid = headless.CreateWindow(windowSpec, [](const DisplayEvent&) {});
    windowSpec.frame = BRect(300, 300, 369, 319);
    windowSpec.kind = DisplayWindowKind::Floating;
    NativeWindowId hpop = headless.CreateWindow(windowSpec, [](const DisplayEvent&) {});
    headless.PresentFrame(hid, pixels);
    headless.PresentFrame(hpop, popPixels);
    headless.ShowWindow(hid);
    headless.ShowWindow(hpop);
    ASSERT_TRUE(headless.WaitUntilIdle());
    HeadlessImage expected = headless.ScreenImage();

    std::vector<uint8> screen;
    auto compare = [&](int left, int top, int right, int bottom) {
        if (screen.size() != size_t(1024) * 768 * 3)
            return -1;
        int differing = 0;
        for (int y = top; y <= bottom; y++) {
            for (int x = left; x <= right; x++) {
                const uint8* p = &screen[(size_t(y) * 1024 + x) * 3];
                rgb_color want = expected.PixelAt(x, y);
                if (p[0] != want.red || p[1] != want.green || p[2] != want.blue)
                    differing++;
            }
        }
        return differing;
    };
    // The pop-up is painted when the server has mapped it, a moment after the rest.
    EXPECT_TRUE(Eventually([&] {
        screen = ScreenRgb();
        return compare(40, 60, 239, 209) == 0 && compare(299, 299, 370, 320) == 0;
    }));
    EXPECT_EQ(compare(40, 60, 239, 209), 0);
    EXPECT_EQ(compare(299, 299, 370, 320), 0); // the pop-up with its border
    ASSERT_FALSE(screen.empty());
    const uint8* corner = &screen[(size_t(299) * 1024 + 299) * 3];
    EXPECT_EQ(corner[0], kFloatingBorderColor.red);
}

TEST_F(X11DisplayTest, PopUpStaysUnmappedWhileZeroHighAndNeverTakesTheFocus) {
    EventRecorder *mainEvents, *popEvents;
    NativeWindowId main = Make(mainEvents, BRect(50, 50, 449, 349), "main");
    fDisplay->ShowWindow(main);
    ASSERT_TRUE(mainEvents->WaitForType(Type::Activated));
    NativeWindowId pop =
        Make(popEvents, BRect(100, 200, 169, 199), "pop", DisplayWindowKind::Floating, true, main);
    fDisplay->ShowWindow(pop);
    Settle();
    EXPECT_NE(Shell("xwininfo -name pop").find("IsUnMapped"), std::string::npos);

    for (int h = 2; h <= 20; h += 2)
        fDisplay->ResizeWindow(pop, 70, h);
    Settle();
    std::string info = Shell("xwininfo -name pop");
    EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;
    EXPECT_EQ(Field(info, "Absolute upper-left X"), 99);
    EXPECT_EQ(Field(info, "Absolute upper-left Y"), 199);
    EXPECT_EQ(Field(info, "Width"), 70);
    EXPECT_EQ(Field(info, "Height"), 20);
    EXPECT_EQ(Field(info, "Border width"), 1);

    // Typing reaches the main window: the keyboard focus never moved away for good.
    Shell("xdotool type q");
    ASSERT_TRUE(mainEvents->WaitForType(Type::KeyDown));
    EXPECT_EQ(mainEvents->Count(Type::Activated), 1u);
    EXPECT_EQ(mainEvents->Count(Type::Deactivated), 0u);
    EXPECT_EQ(popEvents->Count(Type::Activated), 0u);
    std::string focus = Shell("xdotool getwindowfocus getwindowname");
    EXPECT_EQ(focus, "main\n");

    // Back to 0 high: off the screen again.
    fDisplay->ResizeWindow(pop, 70, 0);
    Settle();
    EXPECT_NE(Shell("xwininfo -name pop").find("IsUnMapped"), std::string::npos);
}

// The bytes of an XSETTINGS property holding `integers` and, between them, a string
// and a colour, which a reader passes over; in either byte order.
std::string SettingsBytes(const std::vector<std::pair<std::string, int32_t>>& integers,
                          bool bigEndian) {
    std::string out;
    auto card = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) {
            const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            out += char((v >> shift) & 0xff);
        }
    };
    auto name = [&](int type, const std::string& n) {
        card(uint32_t(type), 1);
        out += '\0';
        card(uint32_t(n.size()), 2);
        out += n;
        out.append((4 - n.size() % 4) % 4, '\0');
        card(7, 4); // last change
    };
    out += char(bigEndian ? 1 : 0);
    out.append(3, '\0');
    card(1, 4); // serial
    card(uint32_t(integers.size() + 2), 4);
    name(1, "Net/ThemeName");
    card(5, 4);
    out += "Adw\xc3\xa9";
    out.append(3, '\0');
    name(2, "Net/Colour");
    card(0xffff, 2), card(0, 2), card(0, 2), card(0xffff, 2);
    for (const auto& [n, v] : integers) {
        name(0, n);
        card(uint32_t(v), 4);
    }
    return out;
}

TEST(X11Settings, IntegersAndStringsAreReadInEitherByteOrderPastColours) {
    for (bool big : {false, true}) {
        const x11_settings::Settings read = x11_settings::Parse(
            SettingsBytes({{"Net/DoubleClickTime", 250}, {"Net/DoubleClickDistance", 9}}, big));
        EXPECT_EQ(read.integers, (std::map<std::string, int32>{{"Net/DoubleClickDistance", 9},
                                                               {"Net/DoubleClickTime", 250}}))
            << big;
        EXPECT_EQ(read.strings,
                  (std::map<std::string, std::string>{{"Net/ThemeName", "Adw\xc3\xa9"}}))
            << big;
    }
    // Cut short anywhere, it is no property.
    const std::string whole = SettingsBytes({{"Net/DoubleClickTime", 250}}, false);
    for (size_t length = 0; length < whole.size(); length++)
        EXPECT_TRUE(x11_settings::Integers(whole.substr(0, length)).empty()) << length;
}

// Where the desktop's settings manager publishes a double click's time and distance, the
// display counts double clicks by them: here slower and farther apart than the usual
// 400 ms and 4 pixels allow.
TEST_F(X11DisplayTest, DoubleClickFollowsTheDesktopsSettings) {
    fDisplay.reset();
    fClient.PublishSettings(
        SettingsBytes({{"Net/DoubleClickTime", 5000}, {"Net/DoubleClickDistance", 20}}, false));
    std::string error;
    fDisplay = X11Display::Open(&error);
    ASSERT_NE(fDisplay, nullptr) << error;
    EventRecorder* events;
    Shown(events, BRect(100, 100, 399, 299), "clicks");
    Shell("xdotool mousemove 150 150 click 1");
    ASSERT_TRUE(events->WaitFor([](const std::vector<DisplayEvent>& all) {
        return std::count_if(all.begin(), all.end(),
                             [](const DisplayEvent& e) { return e.type == Type::MouseUp; }) == 1;
    }));
    // Longer than the usual time, though not than the one set.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Shell("xdotool mousemove 165 150 click 1");
    ASSERT_TRUE(events->WaitFor([](const std::vector<DisplayEvent>& all) {
        return std::count_if(all.begin(), all.end(),
                             [](const DisplayEvent& e) { return e.type == Type::MouseUp; }) == 2;
    }));
    EXPECT_EQ(events->OfType(Type::MouseDown).back().clicks, 2);
}

// The settings manager is followed while the program runs: one that starts, changes its
// settings, hands over to another and ends. The double click, the scale (Xft/DPI there
// before the resources) and the cursors' size (Xcursor/size there, else the Xcursor.size
// resource, which is followed too) take each state's values, and the usual ones again
// once no manager runs.
TEST_F(X11DisplayTest, SettingsManagerIsFollowedWhileTheProgramRuns) {
    unsetenv("XCURSOR_SIZE");
    setenv("XCURSOR_THEME", "Adwaita", 1);
    fDisplay.reset();
    fClient.SetRootResources("Xcursor.size:\t16\n");
    std::string error;
    fDisplay = X11Display::Open(&error);
    ASSERT_NE(fDisplay, nullptr) << error;
    X11TestClient other;
    ASSERT_TRUE(other.Open(fServer.Name()));
    EventRecorder* events;
    const NativeWindowId id = Shown(events, BRect(20, 20, 219, 159), "settings");

    enum class Act { Publish, Change, HandOver, End, Resources };
    struct Step {
        const char* what;
        Act act;
        std::vector<std::pair<std::string, int32_t>> settings;
        int scaleUnits;
        int32 clicks;   // of two presses 6 pixels apart
        int cursorSize; // logical
    };
    const int32_t dpi1024 = 1024;
    const Step steps[] = {
        {"a manager starts",
         Act::Publish,
         {{"Net/DoubleClickTime", 5000},
          {"Net/DoubleClickDistance", 20},
          {"Xft/DPI", 192 * dpi1024},
          {"Xcursor/size", 32}},
         240,
         2,
         32},
        {"its settings change",
         Act::Change,
         {{"Net/DoubleClickTime", 5000},
          {"Net/DoubleClickDistance", 2},
          {"Xft/DPI", 144 * dpi1024}},
         180,
         1,
         16},
        {"another takes over",
         Act::HandOver,
         {{"Net/DoubleClickTime", 5000},
          {"Net/DoubleClickDistance", 20},
          {"Xft/DPI", 192 * dpi1024}},
         240,
         2,
         16},
        {"the manager ends", Act::End, {}, 120, 1, 16},
        {"the resources' cursor size changes", Act::Resources, {}, 120, 1, 20},
    };
    X11TestClient* manager = &fClient;
    int at = 30;
    for (const Step& c : steps) {
        SCOPED_TRACE(c.what);
        const size_t resized = events->Count(Type::Resized);
        switch (c.act) {
        case Act::Publish:
            manager->PublishSettings(SettingsBytes(c.settings, false));
            break;
        case Act::Change:
            manager->ChangeSettings(SettingsBytes(c.settings, true));
            break;
        case Act::HandOver:
            manager = &other;
            manager->PublishSettings(SettingsBytes(c.settings, false));
            fClient.EndSettings();
            break;
        case Act::End:
            manager->EndSettings();
            break;
        case Act::Resources:
            fClient.SetRootResources("Xcursor.size:\t20\n");
            break;
        }
        const PixelScale scale = PixelScale::FromUnits(c.scaleUnits);
        if (c.act != Act::Resources && c.act != Act::HandOver) {
            // A change of scale is the sign that the display has taken the settings in.
            ASSERT_TRUE(events->WaitFor([&](const std::vector<DisplayEvent>& all) {
                return size_t(std::count_if(all.begin(), all.end(), [](const DisplayEvent& e) {
                           return e.type == Type::Resized;
                       })) > resized;
            }));
        }
        ASSERT_TRUE(Eventually([&] { return fDisplay->WindowScale(id) == scale; }));
        // The server has the window at its size for the scale.
        ASSERT_TRUE(
            Eventually([&] { return fClient.Geometry(Handle(id)).width == scale.ToDevice(200); }));

        // The cursor the server shows over the window, at the theme's nearest size.
        const xcb_rectangle_t place = fClient.Geometry(Handle(id));
        Shell("xdotool mousemove " + std::to_string(place.x + 5) + " " +
              std::to_string(place.y + 5));
        CursorImage theme;
        if (theme.Load(DisplayPointerShape::Arrow, scale.ToDevice(c.cursorSize), "Adwaita")) {
            EXPECT_TRUE(Eventually([&] {
                return fClient.CursorSize() == std::pair(theme.width, theme.height);
            })) << "the cursor is "
                << fClient.CursorSize().first << " wide, not " << theme.width;
        }

        if (c.act == Act::HandOver) {
            // No change of scale to wait for: the hand-over is seen by its double click.
            Settle();
        }
        const size_t downs = events->Count(Type::MouseDown);
        const int y = place.y + scale.ToDevice(60);
        Shell("xdotool mousemove " + std::to_string(place.x + scale.ToDevice(at)) + " " +
              std::to_string(y) + " click 1 mousemove " +
              std::to_string(place.x + scale.ToDevice(at + 6)) + " " + std::to_string(y) +
              " click 1");
        ASSERT_TRUE(events->WaitFor([&](const std::vector<DisplayEvent>& all) {
            return size_t(std::count_if(all.begin(), all.end(), [](const DisplayEvent& e) {
                       return e.type == Type::MouseDown;
                   })) >= downs + 2;
        }));
        EXPECT_EQ(events->OfType(Type::MouseDown).back().clicks, c.clicks);
        at += 30;
    }
    unsetenv("XCURSOR_THEME");
}

TEST_F(X11DisplayTest, PointerAndKeysFromXdotoolReachTheSink) {
    EventRecorder* events;
    NativeWindowId id = Make(events, BRect(100, 100, 399, 299), "input");
    fDisplay->PresentFrame(id, PatternFrame(300, 200));
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));
    auto waitCount = [&](Type type, size_t n) {
        return events->WaitFor([&](const std::vector<DisplayEvent>& all) {
            return size_t(std::count_if(all.begin(), all.end(), [&](const DisplayEvent& e) {
                       return e.type == type;
                   })) >= n;
        });
    };

    Shell("xdotool mousemove 150 160");
    ASSERT_TRUE(waitCount(Type::MouseMoved, 1));
    DisplayEvent moved = events->OfType(Type::MouseMoved).back();
    EXPECT_EQ(moved.where, BPoint(50, 60));
    EXPECT_EQ(moved.screenWhere, BPoint(150, 160));
    EXPECT_EQ(events->Count(Type::MouseEntered), 1u);

    Shell("xdotool click 1");
    ASSERT_TRUE(waitCount(Type::MouseUp, 1));
    DisplayEvent down = events->OfType(Type::MouseDown).at(0);
    EXPECT_EQ(down.buttons, B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(down.clicks, 1);
    EXPECT_EQ(down.where, BPoint(50, 60));
    EXPECT_EQ(events->OfType(Type::MouseUp).at(0).buttons, 0u);
    Shell("xdotool click 1");
    ASSERT_TRUE(waitCount(Type::MouseUp, 2));
    EXPECT_EQ(events->OfType(Type::MouseDown).at(1).clicks, 2);

    // The wheel, a notch down, up, right and left (the buttons X gives them).
    Shell("xdotool click 5 click 4 click 7 click 6");
    ASSERT_TRUE(waitCount(Type::MouseWheel, 4));
    const std::vector<DisplayEvent> wheel = events->OfType(Type::MouseWheel);
    const BPoint notches[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    for (size_t i = 0; i < 4; i++)
        EXPECT_EQ(BPoint(wheel.at(i).wheelX, wheel.at(i).wheelY), notches[i]) << "notch " << i;

    Shell("xdotool type ab");
    Shell("xdotool key Tab Left Return BackSpace ctrl+c alt+x");
    ASSERT_TRUE(waitCount(Type::KeyUp, 8));
    Settle();
    struct Key {
        std::string bytes;
        uint32 modifiers;
    };
    const Key expected[] = {
        {"a", 0},
        {"b", 0},
        {std::string(1, char(B_TAB)), 0},
        {std::string(1, char(B_LEFT_ARROW)), 0},
        {std::string(1, char(B_RETURN)), 0},
        {std::string(1, char(B_BACKSPACE)), 0},
        {"c", B_COMMAND_KEY | B_CONTROL_KEY},
        {"x", B_OPTION_KEY},
    };
    std::vector<DisplayEvent> downs = events->OfType(Type::KeyDown);
    ASSERT_EQ(downs.size(), std::size(expected));
    for (size_t i = 0; i < downs.size(); i++) {
        EXPECT_EQ(downs[i].bytes, expected[i].bytes) << i;
        EXPECT_EQ(downs[i].modifiers, expected[i].modifiers) << i;
    }
    std::vector<DisplayEvent> ups = events->OfType(Type::KeyUp);
    ASSERT_EQ(ups.size(), std::size(expected));
    EXPECT_EQ(ups[0].bytes, "a");
    EXPECT_EQ(ups[7].bytes, "x");

    // A drag keeps the pointer: motion far outside still comes, relative to the window.
    Shell("xdotool mousedown 1 mousemove 600 500");
    ASSERT_TRUE(events->WaitFor([](const std::vector<DisplayEvent>& all) {
        return std::any_of(all.begin(), all.end(), [](const DisplayEvent& e) {
            return e.type == Type::MouseMoved && e.screenWhere == BPoint(600, 500);
        });
    }));
    EXPECT_EQ(events->OfType(Type::MouseMoved).back().where, BPoint(500, 400));
    EXPECT_EQ(events->OfType(Type::MouseMoved).back().buttons, B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(events->Count(Type::MouseExited), 0u);
    Shell("xdotool mouseup 1");
    ASSERT_TRUE(waitCount(Type::MouseExited, 1));
    EXPECT_EQ(events->TypesWithoutMoves().back(), Type::MouseExited);
    EXPECT_EQ(events->OfType(Type::MouseUp).back().where, BPoint(500, 400));
}

// The pointer's own messages, as the window sees them: what kind and where.
std::vector<std::string> PointerTrail(const EventRecorder& events) {
    std::vector<std::string> trail;
    for (const DisplayEvent& e : events.Events()) {
        const char* kind = e.type == Type::MouseEntered  ? "entered"
                           : e.type == Type::MouseExited ? "exited"
                           : e.type == Type::MouseMoved  ? "moved"
                                                         : nullptr;
        if (kind)
            trail.push_back(std::string(kind) + " " + std::to_string(int(e.where.x)) + "," +
                            std::to_string(int(e.where.y)));
    }
    return trail;
}

// X reports a pointer entering a window twice over, as the crossing and as a motion at
// the same place; the window must see one move there, as on the headless display, or
// whatever counts moves (the hint) runs one ahead.
TEST_F(X11DisplayTest, PointerEnteringGivesTheSameMessagesAsTheHeadlessDisplay) {
    struct Case {
        const char* name;
        std::vector<BPoint> moves; // screen points; the window covers 100,100 to 399,299
    } cases[] = {
        {"straight in", {BPoint(150, 160), BPoint(151, 161)}},
        {"in, out and back to the same place",
         {BPoint(150, 160), BPoint(20, 20), BPoint(150, 160), BPoint(152, 160)}},
        {"in across the edge", {BPoint(99, 150), BPoint(100, 150), BPoint(101, 150)}},
    };
    EventRecorder* events;
    NativeWindowId id = Make(events, BRect(100, 100, 399, 299), "enter");
    fDisplay->PresentFrame(id, PatternFrame(300, 200));
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));
    ASSERT_TRUE(Eventually([&] { return fClient.Viewable(Handle(id)); }));

    bool inside = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell("xdotool mousemove 10 10");
        if (inside) {
            ASSERT_TRUE(events->WaitFor([](const std::vector<DisplayEvent>& all) {
                return !all.empty() && all.back().type == Type::MouseExited;
            }));
        }
        Settle();
        events->Clear();
        inside = true;

        HeadlessDisplay headless;
        EventRecorder expected;
        DisplayWindowSpec windowSpec;
        windowSpec.frame = BRect(100, 100, 399, 299);
        NativeWindowId hid = headless.CreateWindow(windowSpec, expected.Sink());
        headless.ShowWindow(hid);
        headless.MovePointer(BPoint(10, 10));
        ASSERT_TRUE(headless.WaitUntilIdle());
        expected.Clear();

        for (BPoint move : c.moves) {
            headless.MovePointer(move);
            Shell("xdotool mousemove " + std::to_string(int(move.x)) + " " +
                  std::to_string(int(move.y)));
        }
        ASSERT_TRUE(headless.WaitUntilIdle());
        // X keeps the order of its events: once the last move is in, so is all before it.
        const BPoint last = c.moves.back() - BPoint(100, 100);
        ASSERT_TRUE(events->WaitFor([&](const std::vector<DisplayEvent>& all) {
            return !all.empty() && all.back().type == Type::MouseMoved && all.back().where == last;
        }));
        Settle();
        EXPECT_EQ(PointerTrail(*events), PointerTrail(expected));
    }
}

TEST_F(X11DisplayTest, ModalWindowTakesAllInputWhileShown) {
    EventRecorder *mainEvents, *alertEvents;
    NativeWindowId main = Make(mainEvents, BRect(0, 0, 299, 299), "main");
    fDisplay->ShowWindow(main);
    ASSERT_TRUE(mainEvents->WaitForType(Type::Activated));
    NativeWindowId alert = Make(alertEvents, BRect(400, 100, 599, 199), "alert",
                                DisplayWindowKind::Modal, false, main);
    fDisplay->ShowWindow(alert);
    ASSERT_TRUE(alertEvents->WaitForType(Type::Activated));
    ASSERT_TRUE(mainEvents->WaitForType(Type::Deactivated));

    Shell("xdotool mousemove 100 100 click 1 mousemove 450 150 click 1 type k");
    ASSERT_TRUE(alertEvents->WaitForType(Type::KeyUp));
    Settle();
    std::vector<Type> mainTypes = mainEvents->TypesWithoutMoves();
    EXPECT_EQ(mainTypes, (std::vector<Type>{Type::Activated, Type::Deactivated}));
    EXPECT_EQ(mainEvents->Count(Type::MouseMoved), 0u);
    EXPECT_EQ(alertEvents->Count(Type::MouseDown), 1u);
    EXPECT_EQ(alertEvents->OfType(Type::KeyDown).at(0).bytes, "k");

    // Gone again: the focus goes back and the main window takes the pointer.
    fDisplay->HideWindow(alert);
    ASSERT_TRUE(mainEvents->WaitFor([](const std::vector<DisplayEvent>& all) {
        return std::count_if(all.begin(), all.end(),
                             [](const DisplayEvent& e) { return e.type == Type::Activated; }) == 2;
    })) << ::testing::PrintToString(mainEvents->TypesWithoutMoves());
    Shell("xdotool mousemove 120 120");
    ASSERT_TRUE(mainEvents->WaitForType(Type::MouseMoved));
}

TEST_F(X11DisplayTest, CloseRequestFromTheServerGivesCloseRequested) {
    EventRecorder* events;
    NativeWindowId id = Make(events, BRect(10, 10, 109, 109), "closing");
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));

    // What a window manager's close button sends: WM_DELETE_WINDOW.
    unsigned long window = std::stoul(Shell("xdotool search --name '^closing$' | head -1"));
    ASSERT_TRUE(fServer.SendDeleteWindow(window));

    ASSERT_TRUE(events->WaitForType(Type::CloseRequested));
    Settle();
    // The window stays until the application destroys it.
    EXPECT_NE(Shell("xwininfo -name closing").find("IsViewable"), std::string::npos);
}

TEST_F(X11DisplayTest, ClipboardTextComesBackFromTheServer) {
    EventRecorder* events;
    NativeWindowId id = Make(events, BRect(10, 10, 109, 109), "clip");
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));
    fDisplay->SetClipboardText("Fe \xe2\x80\x94 26");
    EXPECT_EQ(fDisplay->ClipboardText(), "Fe \xe2\x80\x94 26");
}

long ContextSwitches(int tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    long total = 0;
    while (std::getline(status, line))
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

TEST_F(X11DisplayTest, IdleDisplayThreadDoesNotWakeUp) {
    EventRecorder* events;
    NativeWindowId id = Make(events, BRect(10, 10, 209, 209), "idle");
    fDisplay->PresentFrame(id, PatternFrame(200, 200));
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));
    Settle();

    // This is about time itself. The X server still sends the answers to the first
    // frame for a moment after the requests are done; wait until the thread has slept
    // through a tenth of a second, then count its wake-ups over one second.
    int tid = fDisplay->ThreadId();
    for (int i = 0; i < 30; i++) {
        long start = ContextSwitches(tid);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (ContextSwitches(tid) == start)
            break;
    }
    long before = ContextSwitches(tid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long woken = ContextSwitches(tid) - before;
    std::cout << "idle display thread: " << woken << " context switches in 1 s\n";
    EXPECT_LE(woken, 2);

    // And it still answers at once afterwards.
    fDisplay->SetTitle(id, "awake");
    Settle();
    EXPECT_NE(Shell("xwininfo -name awake").find("IsViewable"), std::string::npos);
}

// What a desktop reads off an ordinary window: its names, its owner, its size rules, its
// icon, the close protocol. The display itself installs no signal handler.
TEST_F(X11DisplayTest, TitledWindowCarriesWhatADesktopExpects) {
    EventRecorder* events;
    NativeWindowId id =
        Shown(events, BRect(5, 22, 792, 570), "Atomarium", DisplayWindowKind::Titled, false);
    const xcb_window_t w = Handle(id);
    ASSERT_NE(w, 0u);

    EXPECT_EQ(fClient.Bytes(w, "_NET_WM_NAME"), "Atomarium");
    EXPECT_EQ(fClient.Bytes(w, "WM_CLASS"), std::string("atomarium\0atomarium\0", 20));
    EXPECT_EQ(fClient.Cardinals(w, "_NET_WM_PID"), std::vector<uint32_t>{uint32_t(getpid())});
    std::vector<uint32_t> protocols = fClient.Cardinals(w, "WM_PROTOCOLS");
    EXPECT_NE(std::find(protocols.begin(), protocols.end(), fClient.Atom("WM_DELETE_WINDOW")),
              protocols.end());
    EXPECT_EQ(fClient.Cardinals(w, "_NET_WM_WINDOW_TYPE"),
              std::vector<uint32_t>{fClient.Atom("_NET_WM_WINDOW_TYPE_NORMAL")});

    // The icon follows the first frame: every size from 16 to 256 pixels, whole.
    std::vector<uint32_t> icon;
    ASSERT_TRUE(Eventually([&] {
        icon = fClient.Cardinals(w, "_NET_WM_ICON");
        return !icon.empty();
    }));
    std::vector<uint32_t> sizes;
    for (size_t at = 0; at + 2 <= icon.size(); at += 2 + size_t(icon[at]) * icon[at + 1]) {
        EXPECT_EQ(icon[at], icon[at + 1]);
        sizes.push_back(icon[at]);
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{16, 32, 48, 64, 128, 256}));
    size_t expectedLength = 0;
    for (uint32_t size : sizes)
        expectedLength += 2 + size_t(size) * size;
    ASSERT_EQ(icon.size(), expectedLength);

    // Every pixel is the file's, its soft edges included: the same coverage, and the
    // same colour once each is weighed by its coverage, as a desktop composites it (the
    // property's colours are not premultiplied; a translucent pixel's colour may differ
    // by the rounding its premultiplied decoding brings).
    for (size_t at = 0; at + 2 <= icon.size(); at += 2 + size_t(icon[at]) * icon[at + 1]) {
        const uint32_t size = icon[at];
        const std::vector<uint32_t> source = SourceIcon(size);
        ASSERT_EQ(source.size(), size_t(size) * size) << "atomarium-" << size << ".png";
        int soft = 0, wrong = 0;
        std::string first;
        for (size_t i = 0; i < source.size(); i++) {
            const uint32_t want = source[i], got = icon[at + 2 + i];
            const int alpha = int(want >> 24);
            soft += alpha > 0 && alpha < 255;
            bool same = int(got >> 24) == alpha;
            for (int shift = 0; shift < 24 && same; shift += 8) {
                const int w = int((want >> shift) & 0xff) * alpha;
                const int g = int((got >> shift) & 0xff) * alpha;
                same = std::abs(w - g) <= 255 * 2;
            }
            if (!same && wrong++ == 0) {
                std::ostringstream where;
                where << "pixel " << i % size << "," << i / size << ": 0x" << std::hex << got
                      << " for 0x" << want;
                first = where.str();
            }
        }
        EXPECT_EQ(wrong, 0) << size << " pixels: " << first;
        EXPECT_GT(soft, 0) << size << " pixels: the file should have soft edges";
    }

    struct sigaction action {};
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

// An alert is a modal dialog of the front window, centred over it and kept above it;
// without a title of its own it is named after the program in the manager's lists.
TEST_F(X11DisplayTest, AlertIsAModalDialogCentredOverTheFrontWindow) {
    EventRecorder *mainEvents, *alertEvents;
    NativeWindowId main = Shown(mainEvents, BRect(100, 100, 499, 399), "main");
    NativeWindowId alert =
        Shown(alertEvents, BRect(0, 0, 199, 99), "", DisplayWindowKind::Modal, false, main);
    const xcb_window_t mainX = Handle(main), alertX = Handle(alert);

    EXPECT_EQ(fClient.Cardinals(alertX, "_NET_WM_WINDOW_TYPE"),
              std::vector<uint32_t>{fClient.Atom("_NET_WM_WINDOW_TYPE_DIALOG")});
    std::vector<uint32_t> state = fClient.Cardinals(alertX, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), fClient.Atom("_NET_WM_STATE_MODAL")),
              state.end());
    EXPECT_EQ(fClient.Cardinals(alertX, "WM_TRANSIENT_FOR"), std::vector<uint32_t>{mainX});
    // Untitled: named after the program, as the application's identity says.
    EXPECT_EQ(fClient.Bytes(alertX, "_NET_WM_NAME"), "Atomarium");
    std::string info = Shell("xwininfo -id " + std::to_string(alertX));
    EXPECT_EQ(Field(info, "Absolute upper-left X"), 200) << info;
    EXPECT_EQ(Field(info, "Absolute upper-left Y"), 200) << info;
    // The program learns where its alert went.
    EXPECT_TRUE(alertEvents->WaitFor([](const std::vector<DisplayEvent>& all) {
        return std::any_of(all.begin(), all.end(), [](const DisplayEvent& e) {
            return e.type == Type::Moved && e.frame.LeftTop() == BPoint(200, 200);
        });
    }));

    // Raising the main window leaves the alert above it.
    fDisplay->RaiseWindow(main);
    Settle();
    EXPECT_TRUE(Eventually([&] {
        std::vector<xcb_window_t> order = fClient.Stacking();
        auto m = std::find(order.begin(), order.end(), mainX);
        auto a = std::find(order.begin(), order.end(), alertX);
        return m != order.end() && a != order.end() && a > m;
    }));
}

// The hint's pop-up is a tooltip that takes neither the focus nor the pointer: moving
// onto it stays over the window beneath, and a click on it lands there.
TEST_F(X11DisplayTest, PopUpIsATooltipThatThePointerPassesThrough) {
    EventRecorder *mainEvents, *popEvents;
    NativeWindowId main = Shown(mainEvents, BRect(100, 100, 499, 399), "main");
    NativeWindowId pop =
        Make(popEvents, BRect(200, 200, 299, 219), "pop", DisplayWindowKind::Floating, true, main);
    fDisplay->PresentFrame(pop, PatternFrame(100, 20));
    fDisplay->ShowWindow(pop);
    const xcb_window_t popX = Handle(pop);
    ASSERT_TRUE(Eventually([&] { return fClient.Viewable(popX); }));
    EXPECT_TRUE(fClient.OverrideRedirect(popX));
    EXPECT_EQ(fClient.Cardinals(popX, "_NET_WM_WINDOW_TYPE"),
              std::vector<uint32_t>{fClient.Atom("_NET_WM_WINDOW_TYPE_TOOLTIP")});
    EXPECT_TRUE(fClient.InputShape(popX).empty());

    Shell("xdotool mousemove 150 150");
    ASSERT_TRUE(mainEvents->WaitForType(Type::MouseMoved));
    Shell("xdotool mousemove 250 210 click 1");
    ASSERT_TRUE(mainEvents->WaitForType(Type::MouseUp));
    Settle();
    EXPECT_TRUE(popEvents->Events().empty());
    EXPECT_EQ(mainEvents->Count(Type::MouseExited), 0u);
    EXPECT_EQ(mainEvents->OfType(Type::MouseDown).at(0).where, BPoint(150, 110));
    EXPECT_EQ(Shell("xdotool getwindowfocus getwindowname"), "main\n");
}

// Text comes in every layout; each key keeps the Latin letter that shortcuts match.
TEST_F(X11DisplayTest, KeysGiveTheLayoutsTextAndTheirLatinLetter) {
    EventRecorder* events;
    Shown(events, BRect(100, 100, 399, 299), "keys");
    struct Case {
        const char* layout; // for setxkbmap
        const char* keys;   // for xdotool key
        std::string bytes;
        char latin;
        uint32 modifiers;
    };
    const Case cases[] = {
        {"us", "c", "c", 'c', 0},
        {"us", "space", " ", 0, 0},
        {"ru", "space", " ", 0, 0},
        {"ru", "Cyrillic_es", "\xd1\x81", 'c', 0},
        {"ru", "ctrl+Cyrillic_es", "\xd1\x81", 'c', B_COMMAND_KEY | B_CONTROL_KEY},
        {"ru", "Cyrillic_A", "\xd0\x90", 'f', B_SHIFT_KEY},
        // The keys of every editing shortcut, on two layouts of other scripts.
        {"ru", "ctrl+Cyrillic_ef", "\xd1\x84", 'a', B_COMMAND_KEY | B_CONTROL_KEY},
        {"ru", "ctrl+Cyrillic_che", "\xd1\x87", 'x', B_COMMAND_KEY | B_CONTROL_KEY},
        {"ru", "ctrl+Cyrillic_em", "\xd0\xbc", 'v', B_COMMAND_KEY | B_CONTROL_KEY},
        {"ru", "ctrl+Cyrillic_ya", "\xd1\x8f", 'z', B_COMMAND_KEY | B_CONTROL_KEY},
        // Shift's effect stays with Ctrl held: the capital letter, as on Wayland.
        {"ru", "ctrl+shift+Cyrillic_ya", "\xd0\xaf", 'z',
         B_COMMAND_KEY | B_CONTROL_KEY | B_SHIFT_KEY},
        {"ru", "ctrl+Cyrillic_en", "\xd0\xbd", 'y', B_COMMAND_KEY | B_CONTROL_KEY},
        {"gr", "ctrl+Greek_alpha", "\xce\xb1", 'a', B_COMMAND_KEY | B_CONTROL_KEY},
        {"gr", "ctrl+Greek_psi", "\xcf\x88", 'c', B_COMMAND_KEY | B_CONTROL_KEY},
        {"gr", "ctrl+Greek_chi", "\xcf\x87", 'x', B_COMMAND_KEY | B_CONTROL_KEY},
        {"gr", "ctrl+Greek_omega", "\xcf\x89", 'v', B_COMMAND_KEY | B_CONTROL_KEY},
        {"gr", "ctrl+Greek_zeta", "\xce\xb6", 'z', B_COMMAND_KEY | B_CONTROL_KEY},
        {"gr", "ctrl+Greek_upsilon", "\xcf\x85", 'y', B_COMMAND_KEY | B_CONTROL_KEY},
        {"fr", "a", "a", 'a', 0}, // where the US layout has its q
        {"fr", "ctrl+z", "z", 'z', B_COMMAND_KEY | B_CONTROL_KEY},
        {"us -variant intl", "dead_acute e", "\xc3\xa9", 0, 0},
        // Two layouts in one keymap, the second one active for the key.
        {"us,ru", "Cyrillic_ve", "\xd0\xb2", 'd', 0},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        Shell(std::string("setxkbmap -display ") + fServer.Name() + " " + c.layout);
        Shell(std::string("xdotool key ") + c.keys);
        ASSERT_TRUE(events->WaitFor([&](const std::vector<DisplayEvent>& all) {
            return size_t(std::count_if(all.begin(), all.end(), [](const DisplayEvent& e) {
                       return e.type == Type::KeyDown;
                   })) > seen;
        })) << c.layout
            << " " << c.keys;
        Settle();
        std::vector<DisplayEvent> downs = events->OfType(Type::KeyDown);
        ASSERT_EQ(downs.size(), seen + 1) << c.layout << " " << c.keys;
        const DisplayEvent& down = downs.back();
        EXPECT_EQ(down.bytes, c.bytes) << c.layout << " " << c.keys;
        EXPECT_EQ(down.latin, c.latin) << c.layout << " " << c.keys;
        EXPECT_EQ(down.modifiers, c.modifiers) << c.layout << " " << c.keys;
        seen = downs.size();
    }
}

// Without a window manager the display keeps the stacking itself: a window hidden and
// shown again while others are up comes back above them and takes the keys, as does one
// activated; hiding the active window gives the keys to the frontmost one left.
TEST_F(X11DisplayTest, WindowShownAgainComesAboveTheOthersAndTakesTheKeys) {
    EventRecorder *aEvents, *bEvents, *cEvents;
    const NativeWindowId a = Shown(aEvents, BRect(0, 0, 99, 99), "a");
    const NativeWindowId b = Shown(bEvents, BRect(30, 0, 129, 99), "b");
    const NativeWindowId c = Shown(cEvents, BRect(60, 0, 159, 99), "c");
    const std::map<NativeWindowId, EventRecorder*> events{{a, aEvents}, {b, bEvents}, {c, cEvents}};
    std::map<xcb_window_t, NativeWindowId> byHandle;
    for (NativeWindowId id : {a, b, c})
        byHandle[Handle(id)] = id;
    // The frontmost of the three that the server shows.
    auto front = [&] {
        NativeWindowId top = 0;
        for (xcb_window_t w : fClient.Stacking())
            if (byHandle.count(w) && fClient.Viewable(w))
                top = byHandle[w];
        return top;
    };

    // Points where one window alone lies.
    const std::map<NativeWindowId, BPoint> where{{a, BPoint(10, 50)}, {c, BPoint(150, 50)}};
    enum class Act { Show, Hide, Activate, Click };
    using enum Act;
    struct Step {
        const char* what;
        std::vector<std::pair<Act, NativeWindowId>> actions;
        NativeWindowId front;
    };
    const Step steps[] = {
        {"the front window hidden", {{Hide, c}}, b},
        {"and shown again", {{Show, c}}, c},
        {"the back window hidden and shown", {{Hide, a}, {Show, a}}, a},
        {"the active one hidden", {{Hide, a}}, c},
        {"and shown again while two are up", {{Show, a}}, a},
        {"the back window activated", {{Activate, b}}, b},
        {"the back window clicked", {{Click, c}}, c},
    };
    for (const Step& step : steps) {
        for (auto [act, id] : step.actions) {
            if (act == Show)
                fDisplay->ShowWindow(id);
            else if (act == Hide)
                fDisplay->HideWindow(id);
            else if (act == Activate)
                fDisplay->ActivateWindow(id);
            else
                Shell("xdotool mousemove " + std::to_string(int(where.at(id).x)) + " " +
                      std::to_string(int(where.at(id).y)) + " click 1");
        }
        Settle();
        EXPECT_TRUE(Eventually([&] { return front() == step.front; }))
            << step.what << ": window " << front() << " is in front, not " << step.front;
        std::map<NativeWindowId, size_t> before;
        for (auto [id, recorder] : events)
            before[id] = recorder->Count(Type::KeyDown);
        Shell("xdotool key k");
        EXPECT_TRUE(events.at(step.front)->WaitFor([&](const std::vector<DisplayEvent>& all) {
            return size_t(std::count_if(all.begin(), all.end(), [](const DisplayEvent& e) {
                       return e.type == Type::KeyDown;
                   })) > before[step.front];
        })) << step.what;
        Settle();
        for (auto [id, recorder] : events)
            EXPECT_EQ(recorder->Count(Type::KeyDown), before[id] + (id == step.front ? 1 : 0))
                << step.what << ": window " << id;
    }
}

// Hidden and shown again at once, a window gives the focus to the one below it and takes
// it back before the server has carried out the first move. The news of that first move
// comes in after the second was asked for and must not take the activation back: the
// server is held still while the program asks, so that it hears of both moves together.
TEST_F(X11DisplayTest, FocusNewsOlderThanTheLatestMoveLeavesTheActivationAlone) {
    EventRecorder *aEvents, *bEvents;
    const NativeWindowId a = Shown(aEvents, BRect(0, 0, 99, 99), "a");
    const NativeWindowId b = Shown(bEvents, BRect(30, 0, 129, 99), "b");
    const xcb_window_t bHandle = Handle(b);
    xcb_connection_t* held = fClient.Connection();
    auto focus = [&] {
        xcb_window_t window = 0;
        if (xcb_get_input_focus_reply_t* reply =
                xcb_get_input_focus_reply(held, xcb_get_input_focus(held), nullptr)) {
            window = reply->focus;
            free(reply);
        }
        return window;
    };
    ASSERT_TRUE(Eventually([&] { return focus() == bHandle; }));
    Settle();
    const size_t aActivated = aEvents->Count(Type::Activated);
    const size_t bActivated = bEvents->Count(Type::Activated);

    xcb_grab_server(held);
    focus(); // the grab holds once the server has answered after it
    fDisplay->HideWindow(b);
    fDisplay->ShowWindow(b);
    Settle();
    xcb_ungrab_server(held);
    xcb_flush(held);

    // The focus is still on b before the server takes up the program's requests, and the
    // program hears that b is on the screen only after the server has put it there.
    ASSERT_TRUE(Eventually([&] { return fClient.Viewable(bHandle); }));
    EXPECT_TRUE(Eventually([&] {
        Settle();
        return focus() == bHandle && bEvents->Count(Type::Activated) == bActivated + 1;
    }));
    Settle();
    // Once each, as the program moved it, and no more.
    EXPECT_EQ(aEvents->Count(Type::Activated), aActivated + 1);
    EXPECT_EQ(aEvents->Count(Type::Deactivated), aActivated + 1);
    EXPECT_EQ(bEvents->Count(Type::Activated), bActivated + 1);
    EXPECT_EQ(bEvents->Count(Type::Deactivated), bActivated);
    fDisplay->DestroyWindow(b);
    fDisplay->DestroyWindow(a);
}

// A close from outside is a request the program answers; while an alert is up only the
// alert may be asked.
TEST_F(X11DisplayTest, CloseFromOutsideIsARequestAndAnAlertBlocksTheOthers) {
    EventRecorder *mainEvents, *otherEvents, *alertEvents;
    NativeWindowId main = Shown(mainEvents, BRect(10, 10, 209, 209), "main");
    NativeWindowId other = Shown(otherEvents, BRect(300, 10, 499, 209), "other");
    const xcb_window_t mainX = Handle(main), otherX = Handle(other);

    // A window manager's close button, then a window destroyed by another client.
    ASSERT_TRUE(fServer.SendDeleteWindow(mainX));
    ASSERT_TRUE(mainEvents->WaitForType(Type::CloseRequested));
    fClient.Destroy(otherX);
    ASSERT_TRUE(otherEvents->WaitForType(Type::CloseRequested));
    EXPECT_NE(Shell("xwininfo -id " + std::to_string(mainX)).find("IsViewable"), std::string::npos);
    fDisplay->DestroyWindow(other); // what the program does in answer
    Settle();

    NativeWindowId alert =
        Shown(alertEvents, BRect(50, 50, 149, 99), "alert", DisplayWindowKind::Modal, false, main);
    mainEvents->Clear();
    ASSERT_TRUE(fServer.SendDeleteWindow(mainX));
    ASSERT_TRUE(fServer.SendDeleteWindow(Handle(alert)));
    ASSERT_TRUE(alertEvents->WaitForType(Type::CloseRequested));
    Settle();
    EXPECT_EQ(mainEvents->Count(Type::CloseRequested), 0u);
}

// The frame's changed parts are all that is sent; what the server loses it gets back from
// the picture it keeps.
TEST_F(X11DisplayTest, DirtyPartsAreSentAndAnExposeShowsWhatWasShown) {
    EventRecorder* events;
    const BRect frame(40, 60, 239, 209); // 200 x 150
    NativeWindowId id = Shown(events, frame, "frame");
    DisplayFrame first = PatternFrame(200, 150);
    // The next frame differs everywhere but says only two 20 x 10 blocks far apart
    // changed: the screen takes those blocks and keeps the rest, the pixels between them
    // too.
    DisplayFrame second = PatternFrame(200, 150);
    auto pixels = std::make_shared<FrameMemory>(second.pixels->Size());
    std::memcpy(pixels->Data(), second.pixels->Data(), pixels->Size());
    for (size_t i = 0; i < pixels->Size(); i += 4)
        pixels->Data()[i] ^= 0x55;
    second.pixels = pixels;
    second.dirty = {BRect(30, 40, 49, 49), BRect(150, 120, 169, 129)};
    auto expected = [&](const DisplayFrame& f, int x, int y) {
        uint32 p;
        std::memcpy(&p, f.pixels->Data() + size_t(y) * f.stride + size_t(x) * 4, 4);
        return p & 0xffffff;
    };
    // The parts of a frame of parts shown last, whose pixels are partPixel's.
    std::vector<DisplayFramePart> shownParts;
    auto partPixel = [](int x, int y) { return uint32(0x103070 + x * 0x10000 + y * 0x100); };
    auto differing = [&] {
        std::vector<uint32_t> screen = fClient.ScreenPixels(40, 60, 200, 150);
        if (screen.size() != 200u * 150u)
            return -1;
        int count = 0;
        for (int y = 0; y < 150; y++)
            for (int x = 0; x < 200; x++) {
                bool inPart = false;
                for (const DisplayFramePart& part : shownParts)
                    inPart = inPart || (x >= part.x && x < part.x + part.width && y >= part.y &&
                                        y < part.y + part.height);
                const bool inDirty = (x >= 30 && x <= 49 && y >= 40 && y <= 49) ||
                                     (x >= 150 && x <= 169 && y >= 120 && y <= 129);
                const uint32 want = inPart    ? partPixel(x, y) & 0xffffff
                                    : inDirty ? expected(second, x, y)
                                              : expected(first, x, y);
                count += screen[size_t(y) * 200 + x] != want;
            }
        return count;
    };
    auto showsFirst = [&] {
        std::vector<uint32_t> screen = fClient.ScreenPixels(40, 60, 200, 150);
        for (int y = 0; y < 150; y++)
            for (int x = 0; x < 200; x++)
                if (screen.size() != 200u * 150u ||
                    screen[size_t(y) * 200 + x] != expected(first, x, y))
                    return false;
        return true;
    };
    // The first frame is painted once the server exposes the new window; after that
    // nothing else repaints it.
    ASSERT_TRUE(Eventually(showsFirst));
    fDisplay->PresentFrame(id, second);
    Settle();
    EXPECT_TRUE(Eventually([&] { return differing() == 0; })) << differing();

    // Covered and uncovered: the exposed part shows what was shown, from the picture the
    // server keeps, and not the parts of the last frame that were never sent.
    fClient.CoverAndUncover(0, 0, 300, 300);
    Settle();
    EXPECT_TRUE(Eventually([&] { return differing() == 0; })) << differing();

    // A frame of parts only, each with rows of its own, one starting within its rows (as
    // at a fractional scale): the screen takes each part and keeps the rest.
    DisplayFrame third;
    third.width = 200;
    third.height = 150;
    third.scale = second.scale;
    third.parts = {{10, 5, 20, 10, 0, 20 * 4, 0}, {100, 70, 30, 8, 20 * 4 * 10, 130 * 4, 100}};
    auto partPixels = std::make_shared<FrameMemory>(20 * 4 * 10 + 130 * 4 * 8);
    for (const DisplayFramePart& part : third.parts)
        for (int y = 0; y < part.height; y++)
            for (int x = 0; x < part.width; x++) {
                const uint32 p = partPixel(part.x + x, part.y + y);
                std::memcpy(partPixels->Data() + part.offset + size_t(y) * size_t(part.stride) +
                                size_t(part.column + x) * 4,
                            &p, 4);
            }
    third.pixels = partPixels;
    fDisplay->PresentFrame(id, third);
    shownParts = third.parts;
    EXPECT_TRUE(Eventually([&] { return differing() == 0; })) << differing();
}

// Both ways through the CLIPBOARD, with a second client on the other side: texts that
// need the incremental transfer arrive whole, and an owner that never answers leaves
// everything as it was.
TEST_F(X11DisplayTest, ClipboardGoesBothWaysAndASilentOwnerChangesNothing) {
    EventRecorder* events;
    Shown(events, BRect(10, 10, 109, 109), "clip");
    std::string large(3 << 20, 'x');
    for (size_t i = 0; i < large.size(); i += 97)
        large[i] = char('a' + i % 26);

    // Copies, small and large, served to another program.
    for (const std::string& text : {std::string("Fe \xe2\x80\x94 26"), large}) {
        fDisplay->SetClipboardText(text);
        Settle();
        EXPECT_EQ(fDisplay->ClipboardText(), text);
        std::optional<std::string> pasted = fClient.PasteClipboard();
        ASSERT_TRUE(pasted.has_value());
        EXPECT_TRUE(*pasted == text) << pasted->size() << " of " << text.size();
    }

    // Pastes from another program: 16 MiB come in chunks.
    std::string huge(16 << 20, 'y');
    for (size_t i = 0; i < huge.size(); i += 4099)
        huge[i] = char('A' + i % 26);
    {
        X11TestClient owner;
        ASSERT_TRUE(owner.Open(fServer.Name()));
        owner.OwnClipboard(huge, X11TestClient::Owner::Answers);
        std::promise<std::optional<std::string>> answer;
        fDisplay->RequestClipboardText(
            [&answer](std::optional<std::string> text) { answer.set_value(std::move(text)); });
        std::future<std::optional<std::string>> result = answer.get_future();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        std::optional<std::string> got = result.get();
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == huge) << got->size() << " of " << huge.size();
    }

    // An owner that takes the request and never answers: the caller is not held up, the
    // answer is "nothing" after about a second, and the owner keeps the clipboard.
    X11TestClient silent;
    ASSERT_TRUE(silent.Open(fServer.Name()));
    silent.OwnClipboard("never sent", X11TestClient::Owner::Silent);
    std::promise<std::optional<std::string>> answer;
    std::future<std::optional<std::string>> result = answer.get_future();
    const auto start = std::chrono::steady_clock::now();
    fDisplay->RequestClipboardText(
        [&answer](std::optional<std::string> text) { answer.set_value(std::move(text)); });
    EXPECT_NE(result.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.get().has_value());
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_GE(silent.RequestsSeen(), 1);
    EXPECT_TRUE(silent.OwnsClipboard());
}

// Only screens whose pixels a frame can become: 16, 24 and 32 bits of TrueColor. Any
// other is refused with one line, before a window is made.
TEST(X11DisplayScreens, OnlyTrueColorScreensOf16To32BitsOpen) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    struct Case {
        int depth;
        bool opens;
    };
    for (const Case c : {Case{8, false}, Case{16, true}, Case{24, true}}) {
        XvfbServer server;
        std::string error;
        ASSERT_TRUE(server.Start(640, 480, &error, c.depth)) << error;
        setenv("DISPLAY", server.Name().c_str(), 1);
        EventRecorder events; // outlives the display, which calls it
        std::unique_ptr<X11Display> display = X11Display::Open(&error);
        EXPECT_EQ(display != nullptr, c.opens) << c.depth << ": " << error;
        if (!display) {
            EXPECT_NE(error.find("TrueColor"), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            continue;
        }
        DisplayWindowSpec windowSpec;
        windowSpec.frame = BRect(10, 10, 109, 59);
        windowSpec.title = "depth";
        NativeWindowId id = display->CreateWindow(windowSpec, events.Sink());
        const DisplayFrame frame = PatternFrame(100, 50);
        display->PresentFrame(id, frame);
        display->ShowWindow(id);
        EXPECT_TRUE(events.WaitForType(Type::Activated)) << c.depth;

        // The screen shows the frame's colours, to what its depth holds of them (5 bits of
        // red and blue and 6 of green at 16).
        const int redBlue = c.depth == 16 ? 9 : 0, green = c.depth == 16 ? 5 : 0;
        std::string worst;
        const bool shows = Eventually([&] {
            const std::string path =
                ::testing::TempDir() + "x11_depth_" + std::to_string(getpid()) + ".rgb";
            Shell("import -display " + server.Name() + " -window root -depth 8 rgb:" + path);
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8> rgb((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
            std::remove(path.c_str());
            if (rgb.size() != size_t(640) * 480 * 3)
                return false;
            for (int y = 0; y < 50; y++)
                for (int x = 0; x < 100; x++) {
                    uint32 want;
                    std::memcpy(&want, frame.pixels->Data() + (size_t(y) * 100 + x) * 4, 4);
                    const uint8* got = &rgb[(size_t(10 + y) * 640 + 10 + x) * 3];
                    const int limits[3] = {redBlue, green, redBlue};
                    for (int k = 0; k < 3; k++) {
                        if (std::abs(int(got[k]) - int((want >> (16 - 8 * k)) & 0xff)) >
                            limits[k]) {
                            worst = "pixel " + std::to_string(x) + "," + std::to_string(y);
                            return false;
                        }
                    }
                }
            return true;
        });
        EXPECT_TRUE(shows) << c.depth << " bits: " << worst;
    }
}

// Frames in the memory the display hands out, from a server with shared memory and one
// without: the screen shows them pixel for pixel, a dirty part comes from the last one
// and an exposed part shows what was shown, and once a window is closed no memory of its
// frames is left on the system.
TEST(X11DisplayFrameMemory, FramesInTheDisplaysMemoryReachTheScreenAndLeaveNothingBehind) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    struct Case {
        const char* name;
        std::vector<std::string> serverArguments;
        bool shared;
    } cases[] = {
        {"with MIT-SHM", {}, true},
        {"without MIT-SHM", {"-extension", "MIT-SHM"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbServer server;
        std::string error;
        ASSERT_TRUE(server.Start(640, 480, &error, 24, c.serverArguments)) << error;
        setenv("DISPLAY", server.Name().c_str(), 1);
        X11TestClient client;
        ASSERT_TRUE(client.Open(server.Name()));
        EventRecorder events; // outlives the display, which calls it
        std::unique_ptr<X11Display> display = X11Display::Open(&error);
        ASSERT_NE(display, nullptr) << error;
        DisplayWindowSpec windowSpec;
        windowSpec.frame = BRect(40, 60, 239, 209); // 200 x 150
        windowSpec.title = "memory";
        NativeWindowId id = display->CreateWindow(windowSpec, events.Sink());

        // Memory as large as a whole window's frame, which shared memory is for (smaller
        // frames go in requests); the frames use the first 200 x 150 pixels of it.
        constexpr size_t kLarge = 1 << 20;
        std::shared_ptr<FrameMemory> firstMemory = display->NewFrameMemory(id, kLarge);
        std::shared_ptr<FrameMemory> secondMemory = display->NewFrameMemory(id, kLarge);
        auto* shared = dynamic_cast<X11FrameMemory*>(firstMemory.get());
        EXPECT_EQ(shared != nullptr, c.shared);
        const int segments[2] = {shared ? shared->SystemId() : -1,
                                 shared ? dynamic_cast<X11FrameMemory&>(*secondMemory).SystemId()
                                        : -1};
        DisplayFrame first = PatternFrame(200, 150, firstMemory);
        DisplayFrame second = PatternFrame(200, 150, secondMemory, 0x5a5a5a);
        second.dirty = {BRect(30, 40, 49, 49)};
        const std::weak_ptr<FrameMemory> firstHeld = firstMemory, secondHeld = secondMemory;
        firstMemory.reset();
        secondMemory.reset();

        auto pixel = [](const DisplayFrame& f, int x, int y) {
            uint32 p;
            std::memcpy(&p, f.pixels->Data() + size_t(y) * f.stride + size_t(x) * 4, 4);
            return p & 0xffffff;
        };
        // The pixels on the screen that are not the expected ones: the second frame in
        // its dirty block once it is there, the first elsewhere.
        auto differing = [&](bool secondBlock) {
            std::vector<uint32_t> screen = client.ScreenPixels(40, 60, 200, 150);
            if (screen.size() != 200u * 150u)
                return -1;
            int count = 0;
            for (int y = 0; y < 150; y++)
                for (int x = 0; x < 200; x++) {
                    const bool inBlock = secondBlock && x >= 30 && x <= 49 && y >= 40 && y <= 49;
                    const DisplayFrame& f = inBlock ? second : first;
                    count += screen[size_t(y) * 200 + x] != pixel(f, x, y);
                }
            return count;
        };
        display->PresentFrame(id, first);
        display->ShowWindow(id);
        ASSERT_TRUE(events.WaitForType(Type::Activated));
        EXPECT_TRUE(Eventually([&] { return differing(false) == 0; })) << differing(false);
        display->PresentFrame(id, second);
        EXPECT_TRUE(Eventually([&] { return differing(true) == 0; })) << differing(true);
        client.CoverAndUncover(0, 0, 300, 300);
        EXPECT_TRUE(Eventually([&] { return differing(true) == 0; })) << differing(true);

        // The display lets go of a frame once the server has read it: the server keeps
        // the picture.
        first = {};
        second = {};
        EXPECT_TRUE(Eventually([&] { return firstHeld.expired() && secondHeld.expired(); }));
        display->DestroyWindow(id);
        for (int segment : segments) {
            if (segment < 0)
                continue;
            shmid_ds status;
            EXPECT_TRUE(Eventually([&] { return shmctl(segment, IPC_STAT, &status) != 0; }))
                << "segment " << segment << " is still there";
        }
    }
}

// A server that goes away ends the program at once, with one line and status 1.
TEST_F(X11DisplayTest, LostServerEndsTheProgramWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EventRecorder* events;
            Shown(events, BRect(10, 10, 109, 109), "lost");
            fServer.Stop();
            // A loaded machine may take a while; the exit comes long before this ends.
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(1), "^atomarium: [^\n]*X server[^\n]*\n$");
}

// A server of its own of the given size, without GDK_SCALE, and a client of the test's
// on it, for the display the test opens.
class X11ScreenTest : public ::testing::Test {
protected:
    XvfbServer fServer;
    X11TestClient fClient;
    std::string fError;

    void Start(int width, int height) {
        ASSERT_TRUE(fServer.Start(width, height, &fError)) << fError;
        setenv("DISPLAY", fServer.Name().c_str(), 1);
        unsetenv("GDK_SCALE");
        ASSERT_TRUE(fClient.Open(fServer.Name()));
    }
    void TearDown() override { unsetenv("GDK_SCALE"); }
};

// On a dense screen the desktop says how many device pixels a logical one takes:
// GDK_SCALE where it is set, else Xft.dpi among the root's resources, in 120ths. A
// window's device pixels are its logical ones times the scale, rounded, from the device
// pixel where its place lies; its frames have that many pixels; and the pointer on any
// device pixel is on the logical pixel that drew it, so that the last device pixel is on
// the last logical one. One server; the display reads the scale as it opens.
TEST_F(X11ScreenTest, WindowsTakeTheDesktopsScaleOnWholeDevicePixels) {
    if (!XvfbServer::Available() || !HaveTool("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs them)";
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    struct Case {
        const char* gdkScale; // null: unset
        const char* resources;
        int units;
    };
    const Case cases[] = {
        {"2", "Xft.dpi:\t96\n", 240},
        {nullptr, "Xft.antialias:\t1\nXft.dpi:\t288\n", 360},
        {nullptr, "", 120},
        {nullptr, "Xft.dpi:\t120\n", 150},
        {nullptr, "Xft.dpi:\t144\n", 180},
        {nullptr, "Xft.dpi:\t168\n", 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        if (c.gdkScale)
            setenv("GDK_SCALE", c.gdkScale, 1);
        else
            unsetenv("GDK_SCALE");
        fClient.SetRootResources(c.resources);
        const PixelScale s = PixelScale::FromUnits(c.units);
        EventRecorder events;
        std::unique_ptr<X11Display> display = X11Display::Open(&fError);
        ASSERT_NE(display, nullptr) << fError;
        const BRect screen(0, 0, float(s.ToLogical(1024) - 1), float(s.ToLogical(768) - 1));
        EXPECT_EQ(display->ScreenFrame(), screen);
        EXPECT_EQ(display->WorkArea(), screen);
        DisplayWindowSpec windowSpec;
        windowSpec.frame = BRect(11, 21, 110, 70); // 100 x 50
        windowSpec.title = "scaled";
        const NativeWindowId id = display->CreateWindow(windowSpec, events.Sink());
        EXPECT_EQ(display->WindowScale(id), s);
        DisplayFrame frame = PatternFrame(s.ToDevice(100), s.ToDevice(50));
        frame.scale = s;
        display->PresentFrame(id, frame);
        display->ShowWindow(id);
        ASSERT_TRUE(events.WaitForType(Type::Activated));
        ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle());
        const xcb_window_t x = display->NativeHandle(id);
        ASSERT_TRUE(Eventually([&] { return fClient.Viewable(x); }));
        const xcb_rectangle_t g = fClient.Geometry(x);
        EXPECT_EQ(g.x, s.ToDevice(11));
        EXPECT_EQ(g.y, s.ToDevice(21));
        EXPECT_EQ(g.width, s.ToDevice(100));
        EXPECT_EQ(g.height, s.ToDevice(50));
        // The frame's every device pixel is on the screen.
        EXPECT_TRUE(Eventually([&] {
            const std::vector<uint32_t> shown = fClient.ScreenPixels(g.x, g.y, g.width, g.height);
            return shown.size() == size_t(g.width) * g.height &&
                   std::equal(shown.begin(), shown.end(),
                              reinterpret_cast<const uint32_t*>(frame.pixels->Data()),
                              [](uint32_t a, uint32_t b) { return a == (b & 0xffffff); });
        }));

        struct Probe {
            int deviceX, deviceY; // from the window's first device pixel
            float x, y;           // the logical pixel the window hears of
        };
        const Probe probes[] = {{0, 0, 0, 0},
                                {s.ToDevice(100) - 1, s.ToDevice(50) - 1, 99, 49},
                                {s.ToDevice(61) - 1, s.ToDevice(30), 60, 30}};
        for (const Probe& probe : probes) {
            const size_t before = events.Count(Type::MouseMoved);
            Shell("xdotool mousemove " + std::to_string(g.x + probe.deviceX) + " " +
                  std::to_string(g.y + probe.deviceY));
            ASSERT_TRUE(Eventually([&] { return events.Count(Type::MouseMoved) > before; }));
            const DisplayEvent moved = events.OfType(Type::MouseMoved).back();
            EXPECT_EQ(moved.where, BPoint(probe.x, probe.y))
                << "device pixel " << probe.deviceX << ", " << probe.deviceY;
            // On the screen the pointer is where its device pixel lies at the scale.
            EXPECT_FLOAT_EQ(moved.screenWhere.x, float((g.x + probe.deviceX) / s.Value()));
        }
        Shell("xdotool mousemove 1023 767");
        display.reset();
    }
}

// The work area is the window manager's _NET_WORKAREA, in logical pixels, followed as it
// changes; without one it is the screen. A window too large for it takes the largest
// scale that fits and opens on it, and is told where it went.
TEST_F(X11ScreenTest, TheWorkAreaIsTheManagersAndAWindowTooLargeFitsIntoIt) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    ASSERT_NO_FATAL_FAILURE(Start(1366, 768));
    X11TestClient& client = fClient;
    std::string& error = fError;
    client.SetRootResources("Xft.dpi:\t192\n");
    xcb_connection_t* c = client.Connection();
    const xcb_atom_t workArea = client.Atom("_NET_WORKAREA");
    auto setWorkArea = [&](std::vector<uint32_t> area) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, client.Root(), workArea, XCB_ATOM_CARDINAL,
                            32, uint32_t(area.size()), area.data());
        xcb_flush(c);
    };
    // The second desktop's is the current one's.
    setWorkArea({0, 0, 1366, 768, 0, 68, 1366, 700});
    const uint32_t desktop = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, client.Root(),
                        client.Atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &desktop);
    xcb_flush(c);

    std::unique_ptr<X11Display> display = X11Display::Open(&error);
    ASSERT_NE(display, nullptr) << error;
    EXPECT_EQ(display->WorkArea(), BRect(0, 34, 682, 383));
    EventRecorder events;
    DisplayWindowSpec windowSpec;
    windowSpec.frame = BRect(5, 22, 792, 570); // 788 x 549: 1576 x 1098 at 2
    windowSpec.title = "too large";
    windowSpec.resizable = false;
    const NativeWindowId id = display->CreateWindow(windowSpec, events.Sink());
    ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle());
    // 700 device pixels high leave 153/120: 1005 x 700.
    const PixelScale s = PixelScale::FromUnits(153);
    EXPECT_EQ(display->WindowScale(id), s);
    DisplayFrame frame = PatternFrame(s.ToDevice(788), s.ToDevice(549));
    frame.scale = s;
    display->PresentFrame(id, frame);
    display->ShowWindow(id);
    ASSERT_TRUE(events.WaitForType(Type::Moved));
    EXPECT_EQ(events.OfType(Type::Moved).back().frame.LeftTop(), BPoint(5, 34));
    const xcb_window_t x = display->NativeHandle(id);
    ASSERT_TRUE(Eventually([&] { return client.Viewable(x); }));
    const xcb_rectangle_t g = client.Geometry(x);
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.y, 68);
    EXPECT_EQ(g.width, 1005);
    EXPECT_EQ(g.height, 700);

    // The desktop's scale changes: the window takes it where it fits (1), and the largest
    // scale below it that fits where it would not (1.5 would be 824 pixels high).
    for (const auto& [dpi, units] : {std::pair{96, 120}, std::pair{144, 153}}) {
        SCOPED_TRACE("Xft.dpi " + std::to_string(dpi));
        client.SetRootResources("Xft.dpi:\t" + std::to_string(dpi) + "\n");
        const PixelScale now = PixelScale::FromUnits(units);
        EXPECT_TRUE(Eventually([&] { return display->WindowScale(id) == now; }))
            << "the window's scale is " << display->WindowScale(id).Units() << "/120";
        EXPECT_TRUE(Eventually([&] { return client.Geometry(x).height == now.ToDevice(549); }))
            << "the window is " << client.Geometry(x).height << " high";
    }

    client.SetRootResources("Xft.dpi:\t192\n");
    EXPECT_TRUE(Eventually([&] { return display->WorkArea() == BRect(0, 34, 682, 383); }));

    // A panel that grows, and then a manager that goes away.
    setWorkArea({0, 0, 1366, 768, 100, 68, 1266, 650});
    EXPECT_TRUE(Eventually([&] { return display->WorkArea() == BRect(50, 34, 682, 358); }))
        << "the work area stays " << display->WorkArea().left << ", " << display->WorkArea().top;
    xcb_delete_property(c, client.Root(), workArea);
    xcb_flush(c);
    EXPECT_TRUE(Eventually([&] { return display->WorkArea() == BRect(0, 0, 682, 383); }));
    display.reset();
}

// An input method server of the test's own (test-input-method), which composes letters
// and finishes them as 你好 on Return, named by XMODIFIERS. Stopped when it goes.
class TestInputMethodServer {
public:
    ~TestInputMethodServer() { Kill(); }
    bool Start(const std::string& name, const std::string& log) {
        fLog = log;
        std::remove(log.c_str());
        fPid = fork();
        if (fPid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(TEST_INPUT_METHOD_PATH, TEST_INPUT_METHOD_PATH, name.c_str(), log.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // It serves once it has claimed its name, which the display then finds.
        return fPid > 0 && Eventually([&] {
                   return Shell("xprop -root XIM_SERVERS").find("@server=" + name) !=
                          std::string::npos;
               });
    }
    // Stops it where it is: it reads nothing more until it is killed.
    void Stop() const {
        if (fPid > 0)
            kill(fPid, SIGSTOP);
    }
    void Kill() {
        if (fPid <= 0)
            return;
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
        fPid = 0;
    }
    // How many lines of its log start with `word`.
    int Logged(const std::string& word) const {
        std::ifstream in(fLog);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.compare(0, word.size(), word) == 0;
        return count;
    }
    std::string Log() const {
        std::ifstream in(fLog);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    pid_t fPid = 0;
    std::string fLog;
};

// The display with an input method: the letters of a window whose view takes text are
// composed (no keys for them), Return finishes them, keys the server does not want come
// as keys, a window that takes no text types directly, and so does one whose server
// has gone away.
TEST_F(X11DisplayTest, InputMethodComposesFinishesAndHandsBackTheOtherKeys) {
    TestInputMethodServer server;
    const std::string log = ::testing::TempDir() + "xim_" + std::to_string(getpid()) + ".log";
    ASSERT_TRUE(server.Start("displaytest", log));
    // Read at the first text focus, on the display thread, which the request reaches
    // after this.
    setenv("XMODIFIERS", "@im=displaytest", 1);
    EventRecorder* events;
    NativeWindowId id = Shown(events, BRect(100, 100, 399, 299), "input");
    DisplayTextInput text;
    text.enabled = true;
    text.caret = BRect(20, 30, 20, 44);
    fDisplay->SetTextInput(id, text);
    ASSERT_TRUE(Eventually([&] { return server.Logged("focus") == 1; })) << server.Log();
    EXPECT_EQ(server.Logged("spot 20 45"), 1) << "below the caret:\n" << server.Log();

    // Whether a TextPreedit of `bytes` came since the events were cleared.
    auto preedit = [&](const std::string& bytes) {
        return events->WaitFor([&](const std::vector<DisplayEvent>& all) {
            return std::any_of(all.begin(), all.end(), [&](const DisplayEvent& e) {
                return e.type == Type::TextPreedit && e.bytes == bytes;
            });
        });
    };
    auto texts = [&] {
        std::vector<std::pair<Type, std::string>> out;
        for (const DisplayEvent& e : events->Events()) {
            if (e.type == Type::TextPreedit || e.type == Type::TextCommit ||
                e.type == Type::KeyDown)
                out.emplace_back(e.type, e.bytes);
        }
        return out;
    };
    Shell("xdotool type ni");
    Shell("xdotool key ctrl+c Return");
    ASSERT_TRUE(events->WaitForType(Type::TextCommit)) << server.Log();
    Settle();
    const std::vector<std::pair<Type, std::string>> expected = {
        {Type::TextPreedit, "n"}, {Type::TextPreedit, "ni"},
        {Type::KeyDown, "c"}, // Ctrl+C, handed back
        {Type::TextPreedit, ""},  {Type::TextCommit, "\xe4\xbd\xa0\xe5\xa5\xbd"},
    };
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(events->OfType(Type::TextPreedit).at(1).preeditCursor, 2);
    EXPECT_EQ(events->OfType(Type::KeyDown).at(0).latin, 'c');
    EXPECT_EQ(events->Count(Type::KeyUp), 1u) << "only the handed-back key comes up";

    // Keys the server hands back arrive whole and in order while the caret moves on
    // after each, as it does while typing.
    events->Clear();
    std::thread typing([] { Shell("xdotool type --delay 5 1234567890"); });
    for (int i = 0; i < 200; ++i) {
        DisplayTextInput moved = text;
        moved.caret.OffsetBy(float(i % 20), 0);
        fDisplay->SetTextInput(id, moved);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    typing.join();
    fDisplay->SetTextInput(id, text);
    ASSERT_TRUE(events->WaitFor([](const std::vector<DisplayEvent>& all) {
        return std::count_if(all.begin(), all.end(),
                             [](const DisplayEvent& e) { return e.type == Type::KeyUp; }) >= 10;
    })) << texts().size()
        << " events";
    std::string digits;
    for (const DisplayEvent& e : events->OfType(Type::KeyDown))
        digits += e.bytes;
    EXPECT_EQ(digits, "1234567890");

    // A view that takes no text: keys come as keys.
    events->Clear();
    fDisplay->SetTextInput(id, DisplayTextInput{});
    Shell("xdotool type x");
    ASSERT_TRUE(events->WaitForType(Type::KeyUp));
    EXPECT_EQ(texts(), (std::vector<std::pair<Type, std::string>>{{Type::KeyDown, "x"}}));

    // Composing, then another window takes the keyboard: what was composed goes. Keys
    // go to the server once it has been told the window has the focus again.
    fDisplay->SetTextInput(id, text);
    ASSERT_TRUE(Eventually([&] { return server.Logged("focus") >= 2; })) << server.Log();
    events->Clear();
    Shell("xdotool type a");
    ASSERT_TRUE(preedit("a")) << server.Log();
    EventRecorder* other;
    Shown(other, BRect(500, 100, 599, 199), "other");
    ASSERT_TRUE(preedit(""));
    fDisplay->ActivateWindow(id);
    ASSERT_TRUE(Eventually([&] { return server.Logged("focus") >= 3; })) << server.Log();

    // Composing, then the server stops answering and goes away with keys it was handed
    // and keys held behind them: what it composed goes, and every key typed meanwhile
    // comes as a key, in order.
    events->Clear();
    Shell("xdotool type b");
    ASSERT_TRUE(preedit("b")) << server.Log();
    Settle();
    events->Clear();
    server.Stop();
    Shell("xdotool type --delay 5 pqr");
    Settle();
    EXPECT_EQ(events->Count(Type::KeyDown), 0u) << "the keys wait for the server";
    server.Kill();
    ASSERT_TRUE(events->WaitFor([](const std::vector<DisplayEvent>& all) {
        return std::count_if(all.begin(), all.end(),
                             [](const DisplayEvent& e) { return e.type == Type::KeyUp; }) >= 3;
    })) << texts().size()
        << " events";
    EXPECT_EQ(texts(), (std::vector<std::pair<Type, std::string>>{{Type::TextPreedit, ""},
                                                                  {Type::KeyDown, "p"},
                                                                  {Type::KeyDown, "q"},
                                                                  {Type::KeyDown, "r"}}));
    events->Clear();
    Shell("xdotool type y");
    ASSERT_TRUE(events->WaitForType(Type::KeyUp));
    EXPECT_EQ(texts(), (std::vector<std::pair<Type, std::string>>{{Type::KeyDown, "y"}}));
    fDisplay.reset();
    unsetenv("XMODIFIERS");
    std::remove(log.c_str());
}

} // namespace
