/*
 * Checks the SDL display on a private Xvfb server, seen from both sides: command-line X tools
 * report what the server holds, and recorders collect the events the display delivers. The fixture
 * starts a server and opens a display for each test, which makes windows, waits for an event such
 * as Activated, then drives the server with shell commands. That wait comes first because the
 * display works on a thread of its own. One test uses the headless display as the reference for
 * pixels, and the last reads the kernel's counters to show that the idle thread sleeps.
 */
#include "toolkit/display/DisplayLook.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/display/sdl/SdlDisplay.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/support/InterfaceDefs.h"

#include "tests/display/EventRecorder.h"
#include "tests/display/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using Type = DisplayEvent::Type;

// A frame whose every pixel differs from its neighbours, so any shift shows.
DisplayFrame PatternFrame(int width, int height) {
    auto pixels = std::make_shared<std::vector<uint8>>(size_t(width) * height * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The value is packed as 0x00RRGGBB in host byte order. For x = 1, y = 0 the parts are
            // 7, 1 and 3, giving 0x070103; the top byte stays 0.
            uint32 v = (uint32((x * 7 + y) & 0xff) << 16) | (uint32((x ^ y) & 0xff) << 8) |
                       uint32((x * 3 + y * 5) & 0xff);
            std::memcpy(&(*pixels)[(size_t(y) * width + x) * 4], &v, 4);
        }
    }
    DisplayFrame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = width * 4;
    frame.pixels = pixels;
    // BRect edges are inclusive, so a frame 200 pixels wide is dirty from 0 to 199.
    frame.dirty = BRect(0, 0, float(width - 1), float(height - 1));
    return frame;
}

// Looks in /usr/bin alone; a tool installed elsewhere counts as absent, and SetUp then skips the
// test.
bool HaveTool(const char* name) {
    std::string path = std::string("/usr/bin/") + name;
    return access(path.c_str(), X_OK) == 0;
}

class SdlX11Test : public ::testing::Test {
protected:
    XvfbServer fServer;
    // A deque keeps its elements in place when it grows, so the recorder pointers Make has handed
    // out stay valid when another window is made.
    std::deque<EventRecorder> fRecorders;
    std::unique_ptr<SdlDisplay> fDisplay;

    // A skip or a failed assertion here keeps the test body from running, but gtest still calls
    // TearDown, so that must cope with a null display and a server that was never started.
    void SetUp() override {
        if (!XvfbServer::Available())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        for (const char* tool : {"xdotool", "xwininfo", "xprop", "import"})
            if (!HaveTool(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        std::string error;
        ASSERT_TRUE(fServer.Start(1024, 768, &error)) << error;
        // This has to precede Open, which connects to the server named here. The variable belongs
        // to the whole process, so the tools started by Run inherit it and talk to the same
        // server.
        setenv("DISPLAY", fServer.Name().c_str(), 1);
        // Without this, SDL could pick a Wayland session of the machine running the tests instead
        // of Xvfb.
        unsetenv("WAYLAND_DISPLAY");
        fDisplay = SdlDisplay::Open(&error);
        ASSERT_NE(fDisplay, nullptr) << error;
    }

    void TearDown() override {
        // The display goes first, while its server is still running; the other order would cut the
        // connection under a live display thread.
        fDisplay.reset();
        fServer.Stop();
    }

    // Creates a window without showing it and sets the caller's pointer to a new recorder. The
    // recorder exists before CreateWindow, so its sink is ready for the first event. The frame is
    // inclusive: right minus left plus 1 is the width.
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

    // The assertion returns from this helper only; after a timeout the test is marked failed but
    // the caller goes on.
    static void Settle() { ASSERT_TRUE(IdleTracker::Default().WaitUntilIdle()); }

    // Runs a command against the test's X server; its standard output.
    static std::string Run(const std::string& command) {
        // Error output is merged in, so a tool's complaint shows up in the text that failed
        // expectations print. In a pipeline the redirection covers only the last command. The exit
        // status is dropped, and pclose waits for the shell, so the command has finished when this
        // returns.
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
    static int Field(const std::string& text, const std::string& label) {
        size_t at = text.find(label + ":");
        if (at == std::string::npos)
            return -9999;
        // strtol skips the blanks after the colon and stops at the first character that is not a
        // digit: "Width: 788" gives 788.
        return int(std::strtol(text.c_str() + at + label.size() + 1, nullptr, 10));
    }

    // Waits for a condition that only the X server can tell, asking it again and again.
    static bool Eventually(const std::function<bool()>& done, int timeoutMs = 3000) {
        // The condition is tested before the clock, so it runs at least once even with a timeout
        // of 0. The steady clock keeps changes of the system time out of the limit.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The screen's pixels as packed RGB, read with ImageMagick's import.
    std::vector<uint8> ScreenRgb() {
        // The process id keeps test processes running side by side from overwriting each other's
        // picture. If import fails there is no file, and the result is empty.
        std::string path = ::testing::TempDir() + "x11_root_" + std::to_string(getpid()) + ".rgb";
        Run("import -window root -depth 8 rgb:" + path);
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8> data((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        return data;
    }
};

// The inclusive frame from 5 to 792 and from 22 to 570 means 788 by 549 pixels. With no window
// manager to add decorations, the window sits exactly at 5, 22.
TEST_F(SdlX11Test, FixedTitledWindowAppearsWithItsTitleAndSizeAndKeepsIt) {
    EventRecorder* events;
    NativeWindowId id =
        Make(events, BRect(5, 22, 792, 570), "Atomarium", DisplayWindowKind::Titled, false);
    fDisplay->PresentFrame(id, PatternFrame(788, 549));
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));
    std::cout << "SDL init to first frame on Xvfb: " << fDisplay->FirstFrameLatency() / 1000.0
              << " ms\n";

    std::string info = Run("xwininfo -name Atomarium");
    EXPECT_EQ(Field(info, "Absolute upper-left X"), 5) << info;
    EXPECT_EQ(Field(info, "Absolute upper-left Y"), 22);
    EXPECT_EQ(Field(info, "Width"), 788);
    EXPECT_EQ(Field(info, "Height"), 549);
    EXPECT_NE(info.find("IsViewable"), std::string::npos);

    std::string props = Run("xprop -name Atomarium WM_CLASS WM_NORMAL_HINTS");
    EXPECT_NE(props.find("\"atomarium\""), std::string::npos) << props;
    // X has no flag for a fixed size; equal minimum and maximum hints say it.
    EXPECT_NE(props.find("minimum size: 788 by 549"), std::string::npos) << props;
    EXPECT_NE(props.find("maximum size: 788 by 549"), std::string::npos) << props;

    // No window manager enforces the hints here; the display puts the size back itself.
    std::string wid = Run("xdotool search --name '^Atomarium$' | head -1 | tr -d '\\n'");
    // The id was stripped of its newline, which would otherwise end the shell command before the
    // new size.
    Run("xdotool windowsize " + wid + " 900 600");
    EXPECT_TRUE(Eventually([&] {
        std::string now = Run("xwininfo -name Atomarium");
        return Field(now, "Width") == 788 && Field(now, "Height") == 549;
    }));
    Settle();
    // The application must not hear of the size forced on the window from outside, since the
    // display undoes it.
    EXPECT_EQ(events->Count(Type::Resized), 0u);
}

// Gives identical frames to the SDL display and a headless one, then compares the two screens
// pixel by pixel. Only the window areas are compared, so the background may differ.
TEST_F(SdlX11Test, PresentedFrameIsWhatTheScreenShows) {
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
    // The spec is reused, so only the fields that differ for the pop-up are set again.
    windowSpec.frame = BRect(300, 300, 369, 319);
    windowSpec.kind = DisplayWindowKind::Floating;
    NativeWindowId hpop = headless.CreateWindow(windowSpec, [](const DisplayEvent&) {});
    headless.PresentFrame(hid, pixels);
    headless.PresentFrame(hpop, popPixels);
    headless.ShowWindow(hid);
    headless.ShowWindow(hpop);
    ASSERT_TRUE(headless.WaitUntilIdle());
    HeadlessImage expected = headless.ScreenImage();

    std::vector<uint8> screen = ScreenRgb();
    // This must stop the test on a mismatch, because the code below indexes the buffer as 1024 by
    // 768 pixels of three bytes without checking bounds.
    ASSERT_EQ(screen.size(), size_t(1024) * 768 * 3);
    auto compare = [&](int left, int top, int right, int bottom) {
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
    EXPECT_EQ(compare(40, 60, 239, 209), 0);
    EXPECT_EQ(compare(299, 299, 370, 320), 0); // the pop-up with its border
    // The pixel at 299, 299 lies one step outside the pop-up's content at 300, 300. It is compared
    // with the colour constant itself, so an error shared by both displays would still show.
    const uint8* corner = &screen[(size_t(299) * 1024 + 299) * 3];
    EXPECT_EQ(corner[0], kFloatingBorderColor.red);
}

// A bottom of 199 under a top of 200 makes the pop-up 0 pixels high. X windows cannot have a zero
// size, so the display keeps such a window unmapped until it grows.
TEST_F(SdlX11Test, PopUpStaysUnmappedWhileZeroHighAndNeverTakesTheFocus) {
    EventRecorder *mainEvents, *popEvents;
    NativeWindowId main = Make(mainEvents, BRect(50, 50, 449, 349), "main");
    fDisplay->ShowWindow(main);
    ASSERT_TRUE(mainEvents->WaitForType(Type::Activated));
    NativeWindowId pop =
        Make(popEvents, BRect(100, 200, 169, 199), "pop", DisplayWindowKind::Floating, true, main);
    fDisplay->ShowWindow(pop);
    Settle();
    EXPECT_NE(Run("xwininfo -name pop").find("IsUnMapped"), std::string::npos);

    // Grows in ten steps, as a hint does when it unrolls, so the window is mapped on the way and
    // then resized while visible.
    for (int h = 2; h <= 20; h += 2)
        fDisplay->ResizeWindow(pop, 70, h);
    Settle();
    std::string info = Run("xwininfo -name pop");
    EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;
    // The one-pixel border lies outside the content: 100 - 1 = 99 and 200 - 1 = 199 for the
    // position, 70 + 2 = 72 and 20 + 2 = 22 for the size.
    EXPECT_EQ(Field(info, "Absolute upper-left X"), 99);
    EXPECT_EQ(Field(info, "Absolute upper-left Y"), 199);
    EXPECT_EQ(Field(info, "Width"), 72);
    EXPECT_EQ(Field(info, "Height"), 22);

    // Typing reaches the main window: the keyboard focus never moved away for good.
    Run("xdotool type q");
    ASSERT_TRUE(mainEvents->WaitForType(Type::KeyDown));
    // One activation and no deactivation mean the main window's sink was told of no focus change,
    // not even a brief one.
    EXPECT_EQ(mainEvents->Count(Type::Activated), 1u);
    EXPECT_EQ(mainEvents->Count(Type::Deactivated), 0u);
    EXPECT_EQ(popEvents->Count(Type::Activated), 0u);
    std::string focus = Run("xdotool getwindowfocus getwindowname");
    // Run leaves the tool's final newline in place, so the expected text has it too.
    EXPECT_EQ(focus, "main\n");

    // Back to 0 high: off the screen again.
    fDisplay->ResizeWindow(pop, 70, 0);
    Settle();
    EXPECT_NE(Run("xwininfo -name pop").find("IsUnMapped"), std::string::npos);
}

// Sends real pointer and key input through the server and checks each translated event. The steps
// build on each other: counts run over the whole test, and the pointer stays where the previous
// step left it.
TEST_F(SdlX11Test, PointerAndKeysFromXdotoolReachTheSink) {
    EventRecorder* events;
    NativeWindowId id = Make(events, BRect(100, 100, 399, 299), "input");
    fDisplay->PresentFrame(id, PatternFrame(300, 200));
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));
    // Waits for at least n events of a type since the window was made, not since the last call;
    // that is why the second click waits for 2.
    auto waitCount = [&](Type type, size_t n) {
        return events->WaitFor([&](const std::vector<DisplayEvent>& all) {
            return size_t(std::count_if(all.begin(), all.end(), [&](const DisplayEvent& e) {
                       return e.type == type;
                   })) >= n;
        });
    };

    Run("xdotool mousemove 150 160");
    ASSERT_TRUE(waitCount(Type::MouseMoved, 1));
    DisplayEvent moved = events->OfType(Type::MouseMoved).back();
    // The window's corner is at 100, 100, so screen point 150, 160 is 50, 60 inside it.
    EXPECT_EQ(moved.where, BPoint(50, 60));
    EXPECT_EQ(moved.screenWhere, BPoint(150, 160));
    EXPECT_EQ(events->Count(Type::MouseEntered), 1u);

    Run("xdotool click 1");
    ASSERT_TRUE(waitCount(Type::MouseUp, 1));
    DisplayEvent down = events->OfType(Type::MouseDown).at(0);
    EXPECT_EQ(down.buttons, B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(down.clicks, 1);
    EXPECT_EQ(down.where, BPoint(50, 60));
    // The buttons field holds what is still pressed after the event, hence 0 on release.
    EXPECT_EQ(events->OfType(Type::MouseUp).at(0).buttons, 0u);
    Run("xdotool click 1");
    ASSERT_TRUE(waitCount(Type::MouseUp, 2));
    // A second press at the same spot, soon after the first, continues the click count instead of
    // starting at 1.
    EXPECT_EQ(events->OfType(Type::MouseDown).at(1).clicks, 2);

    Run("xdotool click 5"); // the wheel, one notch down
    ASSERT_TRUE(waitCount(Type::MouseWheel, 1));
    // X delivers the wheel as button 5. Down is positive here, whereas SDL counts up as positive,
    // so the sign has to be turned.
    EXPECT_EQ(events->OfType(Type::MouseWheel).at(0).wheelY, 1.0f);

    Run("xdotool type ab");
    Run("xdotool key Tab Left Return BackSpace ctrl+c alt+x");
    // Two typed letters and six named keys make 8. Ctrl and Alt must not add events of their own,
    // which the exact size checks below confirm.
    ASSERT_TRUE(waitCount(Type::KeyUp, 8));
    Settle();
    struct Key {
        std::string bytes;
        uint32 modifiers;
    };
    // With Ctrl held the bytes are still the plain letter, not a control character; the modifiers
    // carry the difference. Ctrl sets the command and control bits together, Alt sets the option
    // bit.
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
    // The sizes must match before the loop, which uses one index for both lists.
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
    Run("xdotool mousedown 1 mousemove 600 500");
    ASSERT_TRUE(events->WaitFor([](const std::vector<DisplayEvent>& all) {
        return std::any_of(all.begin(), all.end(), [](const DisplayEvent& e) {
            return e.type == Type::MouseMoved && e.screenWhere == BPoint(600, 500);
        });
    }));
    // 600 - 100 = 500 and 500 - 100 = 400, well past the window's last pixel at 299, 199: points
    // are not clipped during a drag.
    EXPECT_EQ(events->OfType(Type::MouseMoved).back().where, BPoint(500, 400));
    EXPECT_EQ(events->OfType(Type::MouseMoved).back().buttons, B_PRIMARY_MOUSE_BUTTON);
    // Leaving the window is held back while the button is down. The exit is reported after the
    // release, so it is the last event that is not a move.
    EXPECT_EQ(events->Count(Type::MouseExited), 0u);
    Run("xdotool mouseup 1");
    ASSERT_TRUE(waitCount(Type::MouseExited, 1));
    EXPECT_EQ(events->TypesWithoutMoves().back(), Type::MouseExited);
    EXPECT_EQ(events->OfType(Type::MouseUp).back().where, BPoint(500, 400));
}

// Clicks first on the blocked main window, then on the alert, and shows that only the alert hears
// of it.
TEST_F(SdlX11Test, ModalWindowTakesAllInputWhileShown) {
    EventRecorder *mainEvents, *alertEvents;
    NativeWindowId main = Make(mainEvents, BRect(0, 0, 299, 299), "main");
    fDisplay->ShowWindow(main);
    ASSERT_TRUE(mainEvents->WaitForType(Type::Activated));
    NativeWindowId alert = Make(alertEvents, BRect(400, 100, 599, 199), "alert",
                                DisplayWindowKind::Modal, false, main);
    fDisplay->ShowWindow(alert);
    ASSERT_TRUE(alertEvents->WaitForType(Type::Activated));
    ASSERT_TRUE(mainEvents->WaitForType(Type::Deactivated));

    Run("xdotool mousemove 100 100 click 1 mousemove 450 150 click 1 type k");
    // The key goes last in the command, so once its release arrives the earlier clicks have come
    // through too. Without this wait, the checks that the main window got nothing could pass too
    // early.
    ASSERT_TRUE(alertEvents->WaitForType(Type::KeyUp));
    Settle();
    std::vector<Type> mainTypes = mainEvents->TypesWithoutMoves();
    EXPECT_EQ(mainTypes, (std::vector<Type>{Type::Activated, Type::Deactivated}));
    EXPECT_EQ(mainEvents->Count(Type::MouseMoved), 0u);
    // Exactly one press: the click on the main window is dropped, not redirected to the alert.
    EXPECT_EQ(alertEvents->Count(Type::MouseDown), 1u);
    EXPECT_EQ(alertEvents->OfType(Type::KeyDown).at(0).bytes, "k");

    // Gone again: the focus goes back and the main window takes the pointer.
    fDisplay->HideWindow(alert);
    ASSERT_TRUE(mainEvents->WaitFor([](const std::vector<DisplayEvent>& all) {
        // Waiting for the type alone would succeed at once on the first activation, so the second
        // one is counted.
        return std::count_if(all.begin(), all.end(),
                             [](const DisplayEvent& e) { return e.type == Type::Activated; }) == 2;
    }));
    Run("xdotool mousemove 120 120");
    ASSERT_TRUE(mainEvents->WaitForType(Type::MouseMoved));
}

TEST_F(SdlX11Test, CloseRequestFromTheServerGivesCloseRequested) {
    EventRecorder* events;
    NativeWindowId id = Make(events, BRect(10, 10, 109, 109), "closing");
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));

    // What a window manager's close button sends: WM_DELETE_WINDOW.
    unsigned long window = std::stoul(Run("xdotool search --name '^closing$' | head -1"));
    // This takes the server's own window id, read from xdotool, not the NativeWindowId that Make
    // returned. If the search found nothing, stoul has already thrown and the test fails.
    ASSERT_TRUE(fServer.SendDeleteWindow(window));

    ASSERT_TRUE(events->WaitForType(Type::CloseRequested));
    Settle();
    // The window stays until the application destroys it.
    EXPECT_NE(Run("xwininfo -name closing").find("IsViewable"), std::string::npos);
}

TEST_F(SdlX11Test, ClipboardTextComesBackFromTheServer) {
    EventRecorder* events;
    NativeWindowId id = Make(events, BRect(10, 10, 109, 109), "clip");
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));
    fDisplay->SetClipboardText("Fe \xe2\x80\x94 26");
    // No Settle lies between the two calls, so a read must already see the text set just before
    // it. The non-ASCII character shows that UTF-8 survives the trip.
    EXPECT_EQ(fDisplay->ClipboardText(), "Fe \xe2\x80\x94 26");
}

TEST_F(SdlX11Test, TerminationSignalReachesTheQuitHandler) {
    EventRecorder* events;
    NativeWindowId id = Make(events, BRect(10, 10, 109, 109), "quit");
    fDisplay->ShowWindow(id);
    ASSERT_TRUE(events->WaitForType(Type::Activated));
    Settle();

    std::mutex lock;
    std::condition_variable called;
    bool quit = false;
    fDisplay->SetQuitHandler([&] {
        std::lock_guard guard(lock);
        quit = true;
        called.notify_all();
    });
    raise(SIGTERM); // lands on this thread; the display thread sleeps in its wait
    // The handler may run before this thread starts to wait. The flag, read under the same mutex,
    // keeps that early notification from being lost.
    std::unique_lock guard(lock);
    EXPECT_TRUE(called.wait_for(guard, std::chrono::seconds(5), [&] { return quit; }));
}

// Adds up the voluntary and nonvoluntary switches of one thread from Linux's /proc; both line
// names end in the text searched for, so 40 and 2 give 42. A thread that does not exist gives 0.
long ContextSwitches(int tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    long total = 0;
    while (std::getline(status, line))
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

TEST_F(SdlX11Test, IdleDisplayThreadDoesNotWakeUp) {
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
    // Tries at most 30 times, about three seconds; if the thread never falls quiet, the
    // measurement below goes ahead and shows it.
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
    // Each wake-up of a sleeping thread costs at least one switch when it blocks again, so a loop
    // polling every 10 ms would show about 100. Two are allowed for stray ones.
    EXPECT_LE(woken, 2);

    // And it still answers at once afterwards.
    fDisplay->SetTitle(id, "awake");
    Settle();
    // The lookup is by the new title, so finding the window proves that the sleeping thread woke
    // and passed the change on.
    EXPECT_NE(Run("xwininfo -name awake").find("IsViewable"), std::string::npos);
}

} // namespace
