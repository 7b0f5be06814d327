/*
 * Drives a HeadlessDisplay with injected pointer, key and window calls, then checks what the
 * windows were told, which one has the focus and what the composed screen shows. In the fixture
 * tests, Make gives a window its own EventRecorder, input goes in through the display's calls, and
 * Settle waits for the display to go idle before results are read. ClearAll separates setup events
 * from those under test, so the exact event lists depend on where it is called. The last part
 * swaps the recorders for a worker thread that answers events with new frames, which shows that
 * idle tracking also covers work handed to another thread.
 */
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/display/DisplayLook.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/support/InterfaceDefs.h"

#include "tests/display/EventRecorder.h"
#include "tests/display/WholeFrame.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <thread>

namespace {

using Type = DisplayEvent::Type;

// Packs the colour as 0x00RRGGBB and repeats it for each pixel, so {10, 20, 30, 255} becomes
// 0x000a141e. The alpha passed in is dropped.
DisplayFrame SolidFrame(int width, int height, rgb_color color) {
    auto pixels = std::make_shared<FrameMemory>(size_t(width) * height * 4);
    uint32 v = (uint32(color.red) << 16) | (uint32(color.green) << 8) | color.blue;
    // Size() is in bytes and a pixel takes four, hence the step; memcpy writes the value without
    // assuming anything about the buffer's alignment.
    for (size_t i = 0; i < pixels->Size(); i += 4)
        std::memcpy(pixels->Data() + i, &v, 4);
    return WholeFrame(pixels, width, height);
}

class HeadlessDisplayTest : public ::testing::Test {
protected:
    // Declared before the display, so the display (and its thread) ends first.
    std::deque<EventRecorder> fRecorders;
    // Points into fRecorders. A deque leaves its existing elements in place when one is added at
    // the end, so these pointers survive later Make calls; a vector would break them.
    std::map<NativeWindowId, EventRecorder*> fById;
    HeadlessDisplay fDisplay;

    // Creates a window with its own recorder and, unless show is false, shows it. It does not wait
    // for the resulting events, so call Settle before reading them.
    NativeWindowId Make(BRect frame, DisplayWindowKind kind = DisplayWindowKind::Titled,
                        NativeWindowId parent = 0, bool show = true) {
        EventRecorder& recorder = fRecorders.emplace_back();
        DisplayWindowSpec windowSpec;
        windowSpec.frame = frame;
        windowSpec.title = "window";
        windowSpec.kind = kind;
        windowSpec.parent = parent;
        NativeWindowId id = fDisplay.CreateWindow(windowSpec, recorder.Sink());
        fById[id] = &recorder;
        if (show)
            fDisplay.ShowWindow(id);
        return id;
    }

    // Only ids returned by Make are known here; at() throws for others.
    EventRecorder& Events(NativeWindowId id) { return *fById.at(id); }

    // A failed ASSERT_TRUE returns from this helper only: the test is marked as failed, but its
    // body carries on.
    void Settle() { ASSERT_TRUE(fDisplay.WaitUntilIdle()); }

    // Settles first, since events still on their way would otherwise land in the recorders after
    // they were emptied.
    void ClearAll() {
        Settle();
        for (EventRecorder& r : fRecorders)
            r.Clear();
    }
};

TEST_F(HeadlessDisplayTest, HitTestingFollowsStackingAndInclusiveFrames) {
    // Created before the titled windows and still expected in front of them: a floating window's
    // place does not depend on creation order.
    NativeWindowId pop = Make(BRect(30, 30, 39, 39), DisplayWindowKind::Floating);
    NativeWindowId a = Make(BRect(0, 0, 49, 49));
    NativeWindowId b = Make(BRect(20, 20, 69, 69));
    NativeWindowId hidden = Make(BRect(0, 0, 99, 99), DisplayWindowKind::Titled, 0, false);
    Settle();

    struct Case {
        BPoint where;
        NativeWindowId expected;
    };
    // Frames include their right and bottom edges, so a, ending at 49, is hit at x = 49 and missed
    // at x = 50. The pop-up covers 30 to 39 plus a one-pixel border, so 29 and 40 still hit it
    // while 41 falls through to b. The hidden window covers (50, 10) too, yet the answer there is
    // 0.
    const Case cases[] = {
        {{0, 0}, a},     {{49, 10}, a}, {{50, 10}, 0},   {{20, 20}, b},
        {{69, 69}, b},   {{70, 69}, 0}, {{35, 35}, pop}, {{29, 29}, pop}, // the border
        {{40, 40}, pop}, {{41, 41}, b}, {{-1, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fDisplay.WindowAtPoint(c.where), c.expected)
            << "at " << c.where.x << "," << c.where.y;

    // Raising the lower window brings it above the other one, but never above a pop-up.
    fDisplay.RaiseWindow(a);
    Settle();
    // Both a and b cover (25, 25), so the answer shows which of them is in front.
    EXPECT_EQ(fDisplay.WindowAtPoint(BPoint(25, 25)), a);
    EXPECT_EQ(fDisplay.WindowAtPoint(BPoint(35, 35)), pop);

    // The list runs from back to front and includes hidden windows: four entries, with the pop-up
    // last and the raised a just below it.
    std::vector<HeadlessWindowInfo> windows = fDisplay.Windows();
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows.back().id, pop);
    EXPECT_EQ(windows[2].id, a);
    EXPECT_FALSE(fDisplay.Window(hidden)->shown);
    EXPECT_EQ(fDisplay.Window(b)->frame, BRect(20, 20, 69, 69));
}

TEST_F(HeadlessDisplayTest, PointerCrossingOverlappingWindowsEntersAndExits) {
    NativeWindowId a = Make(BRect(0, 0, 99, 99));
    NativeWindowId b = Make(BRect(50, 50, 149, 149));
    ClearAll();

    // The first point lies in a alone, the second in both windows with b in front, and the third
    // in neither.
    fDisplay.MovePointer(BPoint(10, 10));
    fDisplay.MovePointer(BPoint(60, 70));
    fDisplay.MovePointer(BPoint(300, 300));
    Settle();

    // Leaving gives just MouseExited: the move that takes the pointer out is not also reported to
    // the old window as MouseMoved.
    EXPECT_EQ(Events(a).Types(),
              (std::vector<Type>{Type::MouseEntered, Type::MouseMoved, Type::MouseExited}));
    EXPECT_EQ(Events(b).Types(),
              (std::vector<Type>{Type::MouseEntered, Type::MouseMoved, Type::MouseExited}));
    DisplayEvent moved = Events(b).OfType(Type::MouseMoved).at(0);
    // The local point is the screen point less the window's left top: (60 - 50, 70 - 50) = (10,
    // 20).
    EXPECT_EQ(moved.where, BPoint(10, 20));
    EXPECT_EQ(moved.screenWhere, BPoint(60, 70));
    EXPECT_EQ(Events(a).OfType(Type::MouseMoved).at(0).where, BPoint(10, 10));
}

TEST_F(HeadlessDisplayTest, DragKeepsThePointerWithTheWindowPressedIn) {
    NativeWindowId a = Make(BRect(0, 0, 99, 99));
    NativeWindowId b = Make(BRect(200, 0, 299, 99));
    ClearAll();

    fDisplay.MovePointer(BPoint(50, 50));
    // From here until the release, a gets the pointer events wherever the pointer is, including
    // the wheel turned over b.
    fDisplay.PressButton(B_PRIMARY_MOUSE_BUTTON);
    fDisplay.MovePointer(BPoint(150, 50)); // over no window
    fDisplay.MovePointer(BPoint(250, 60)); // over b
    fDisplay.Wheel(0, 1);
    fDisplay.ReleaseButton(B_PRIMARY_MOUSE_BUTTON);
    Settle();

    // b was shown last and so held the focus, which is why the press first brings Activated to a.
    // MouseExited waits for the release, although the pointer left the frame two moves earlier.
    EXPECT_EQ(Events(a).Types(),
              (std::vector<Type>{Type::MouseEntered, Type::MouseMoved, Type::Activated,
                                 Type::MouseDown, Type::MouseMoved, Type::MouseMoved,
                                 Type::MouseWheel, Type::MouseUp, Type::MouseExited}));
    std::vector<DisplayEvent> moves = Events(a).OfType(Type::MouseMoved);
    // The third move is at (250, 60), outside a's frame: local coordinates are not clipped to the
    // window during a drag.
    EXPECT_EQ(moves.at(2).where, BPoint(250, 60));
    EXPECT_EQ(moves.at(2).buttons, B_PRIMARY_MOUSE_BUTTON);
    // The buttons of a MouseUp are those still held after the release, so here none.
    EXPECT_EQ(Events(a).OfType(Type::MouseUp).at(0).buttons, 0u);
    // b only learns of the pointer once the button is up.
    EXPECT_EQ(Events(b).Types(), (std::vector<Type>{Type::Deactivated, Type::MouseEntered}));
}

TEST_F(HeadlessDisplayTest, KeysGoToTheActiveWindowOnly) {
    NativeWindowId a = Make(BRect(0, 0, 99, 99));
    NativeWindowId b = Make(BRect(200, 0, 299, 99));
    Settle();
    EXPECT_EQ(fDisplay.ActiveWindow(), b);
    // Showing a window activates it, so a gains the focus when shown and loses it again when b is
    // shown.
    EXPECT_EQ(Events(a).Types(), (std::vector<Type>{Type::Activated, Type::Deactivated}));
    ClearAll();

    // Text is sent one character at a time, not one byte at a time: "é" takes two UTF-8 bytes but
    // makes a single KeyDown. With Shift+Tab that gives three key downs in all.
    fDisplay.TypeText("hé");
    fDisplay.PressKeyNamed("Shift+Tab");
    Settle();
    EXPECT_TRUE(Events(a).Events().empty());
    std::vector<DisplayEvent> downs = Events(b).OfType(Type::KeyDown);
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].bytes, "h");
    EXPECT_EQ(downs[1].bytes, "\xc3\xa9");
    EXPECT_EQ(downs[2].bytes, std::string(1, char(B_TAB)));
    EXPECT_EQ(downs[2].modifiers, B_SHIFT_KEY);
    EXPECT_EQ(Events(b).Count(Type::KeyUp), 3u);

    fDisplay.ActivateWindow(a);
    fDisplay.PressKey("x");
    Settle();
    // Deactivated being last also proves that "x" did not reach b.
    EXPECT_EQ(Events(b).TypesWithoutMoves().back(), Type::Deactivated);
    EXPECT_EQ(Events(a).Types(), (std::vector<Type>{Type::Activated, Type::KeyDown, Type::KeyUp}));

    // With no active window a key goes nowhere, so Deactivated stays the last event a has and the
    // active id is 0.
    fDisplay.DeactivateAll();
    fDisplay.PressKey("y");
    Settle();
    EXPECT_EQ(fDisplay.ActiveWindow(), 0u);
    EXPECT_EQ(Events(a).Types().back(), Type::Deactivated);
}

// A window hidden and shown again while others are up comes back in front of them, as
// the screen shows it, and takes the keys, as does one activated; hiding the active
// window passes the focus to the frontmost one left, whichever was shown last.
TEST_F(HeadlessDisplayTest, WindowShownAgainComesToTheFrontAndTakesTheKeys) {
    const rgb_color red{200, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 200, 255};
    // Three windows over one another; each covers the point (80, 50).
    const NativeWindowId a = Make(BRect(0, 0, 99, 99));
    const NativeWindowId b = Make(BRect(30, 0, 129, 99));
    const NativeWindowId c = Make(BRect(60, 0, 159, 99));
    fDisplay.PresentFrame(a, SolidFrame(100, 100, red));
    fDisplay.PresentFrame(b, SolidFrame(100, 100, green));
    fDisplay.PresentFrame(c, SolidFrame(100, 100, blue));
    Settle();
    const std::map<NativeWindowId, const char*> names{{a, "a"}, {b, "b"}, {c, "c"}};
    const std::map<NativeWindowId, rgb_color> colors{{a, red}, {b, green}, {c, blue}};

    // Points where one window alone lies.
    const std::map<NativeWindowId, BPoint> where{{a, BPoint(10, 50)}, {c, BPoint(150, 50)}};
    // Only a and c can be clicked in the steps, as no point belongs to b alone: a covers it up to
    // x = 99 and c from x = 60.
    enum class Act { Show, Hide, Activate, Click };
    using enum Act;
    struct Step {
        const char* what;
        std::vector<std::pair<Act, NativeWindowId>> actions;
        NativeWindowId front; // seen at (80, 50), keys go there
    };
    // Each step starts from the stack the previous one left, so their order matters. From back to
    // front it goes a b, a b c, b c a, c a b, c a, c a b, a b c and finally b c a.
    const Step steps[] = {
        {"the front window hidden", {{Hide, c}}, b},
        {"and shown again", {{Show, c}}, c},
        {"the back window hidden and shown", {{Hide, a}, {Show, a}}, a},
        {"the middle one hidden and shown", {{Hide, b}, {Show, b}}, b},
        {"the active one hidden", {{Hide, b}}, a},
        {"the one left behind shown while two are up", {{Show, b}}, b},
        {"the back window activated", {{Activate, c}}, c},
        {"the back window clicked", {{Click, a}}, a},
    };
    for (const Step& step : steps) {
        // Empties the recorders so that the key counts and focus events below belong to this step
        // alone.
        ClearAll();
        for (auto [act, id] : step.actions) {
            if (act == Show)
                fDisplay.ShowWindow(id);
            else if (act == Hide)
                fDisplay.HideWindow(id);
            else if (act == Activate)
                fDisplay.ActivateWindow(id);
            else
                fDisplay.Click(where.at(id));
        }
        // Pressed after the step's actions, so the window that receives it is the one those
        // actions left with the focus.
        fDisplay.PressKey("k");
        Settle();
        EXPECT_EQ(fDisplay.ScreenImage().PixelAt(80, 50), colors.at(step.front)) << step.what;
        EXPECT_EQ(fDisplay.ActiveWindow(), step.front) << step.what;
        for (auto [id, name] : names)
            EXPECT_EQ(Events(id).Count(Type::KeyDown), id == step.front ? 1u : 0u)
                << step.what << ": the keys of window " << name;
        // What each window was told last about the focus agrees with the screen.
        for (auto [id, name] : names) {
            // Only the last focus event counts, since a step such as hiding and showing the same
            // window may pass the focus back and forth.
            std::vector<Type> told;
            for (Type t : Events(id).Types())
                if (t == Type::Activated || t == Type::Deactivated)
                    told.push_back(t);
            // A window whose focus did not change in this step may have been told nothing, which
            // is fine.
            if (!told.empty()) {
                EXPECT_EQ(told.back(), id == step.front ? Type::Activated : Type::Deactivated)
                    << step.what << ": window " << name;
            }
        }
    }
}

TEST(HeadlessKeyNames, ParseToBytesAndModifiers) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32 modifiers;
    };
    // The letter's case follows Shift and not the spelling of the name: "Ctrl+C" gives "c", while
    // "Alt+Shift+x" gives "X". Ctrl sets two modifier bits, and a lone "+" is a key, not a
    // separator.
    const Case cases[] = {
        {"Tab", std::string(1, char(B_TAB)), 0},
        {"Shift+Tab", std::string(1, char(B_TAB)), B_SHIFT_KEY},
        {"Enter", std::string(1, char(B_ENTER)), 0},
        {"Escape", std::string(1, char(B_ESCAPE)), 0},
        {"BackSpace", std::string(1, char(B_BACKSPACE)), 0},
        {"Delete", std::string(1, char(B_DELETE)), 0},
        {"Left", std::string(1, char(B_LEFT_ARROW)), 0},
        {"Down", std::string(1, char(B_DOWN_ARROW)), 0},
        {"Home", std::string(1, char(B_HOME)), 0},
        {"PageDown", std::string(1, char(B_PAGE_DOWN)), 0},
        {"Space", " ", 0},
        {"Ctrl+C", "c", B_COMMAND_KEY | B_CONTROL_KEY},
        {"Alt+Shift+x", "X", B_OPTION_KEY | B_SHIFT_KEY},
        {"+", "+", 0},
        {"\xc3\xa9", "\xc3\xa9", 0},
    };
    for (const Case& c : cases) {
        std::string bytes;
        // Starts at a value no case expects, so a parse that left the modifiers unset would fail
        // even where 0 is wanted.
        uint32 modifiers = 99;
        ASSERT_TRUE(HeadlessDisplay::ParseKeyName(c.name, &bytes, &modifiers)) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        EXPECT_EQ(modifiers, c.modifiers) << c.name;
    }
    // In turn: no name, an unknown key, an unknown modifier, and a modifier with no key after it.
    for (const char* bad : {"", "Tabby", "Hyper+Tab", "Shift+"}) {
        std::string bytes;
        uint32 modifiers = 0;
        EXPECT_FALSE(HeadlessDisplay::ParseKeyName(bad, &bytes, &modifiers)) << bad;
    }
}

TEST_F(HeadlessDisplayTest, ModalWindowBlocksTheOthersUntilHidden) {
    NativeWindowId main = Make(BRect(0, 0, 199, 199));
    // Shown centred over its window: (50, 50) to (149, 149).
    NativeWindowId alert = Make(BRect(300, 0, 399, 99), DisplayWindowKind::Modal, main);
    NativeWindowId alertPop = Make(BRect(300, 150, 349, 169), DisplayWindowKind::Floating, alert);
    NativeWindowId mainPop = Make(BRect(100, 250, 149, 269), DisplayWindowKind::Floating, main);
    Settle();
    EXPECT_EQ(fDisplay.ActiveWindow(), alert);
    ClearAll();

    // While the alert is up, the clicks outside it, the activation and the close request for the
    // main window must all be dropped, not queued for later. Only the last three calls concern the
    // alert and get through.
    fDisplay.Click(BPoint(20, 20));   // the main window
    fDisplay.Click(BPoint(120, 260)); // its pop-up
    fDisplay.ActivateWindow(main);
    fDisplay.RequestClose(main);
    fDisplay.Click(BPoint(320, 160)); // the alert's pop-up, over nothing
    fDisplay.Click(BPoint(100, 100)); // the alert
    fDisplay.PressKey("k");
    fDisplay.RequestClose(alert);
    Settle();
    EXPECT_TRUE(Events(main).Events().empty());
    EXPECT_TRUE(Events(mainPop).Events().empty());
    EXPECT_TRUE(Events(alertPop).Events().empty());
    // There is no Activated, as the alert already had the focus when the recorders were cleared.
    // CloseRequested is only a request: the alert stays up and active after it.
    EXPECT_EQ(Events(alert).TypesWithoutMoves(),
              (std::vector<Type>{Type::MouseEntered, Type::MouseDown, Type::MouseUp, Type::KeyDown,
                                 Type::KeyUp, Type::CloseRequested}));
    EXPECT_EQ(fDisplay.ActiveWindow(), alert);

    // Once the alert is gone the focus passes back and the main window takes input.
    fDisplay.HideWindow(alert);
    fDisplay.MovePointer(BPoint(60, 60));
    fDisplay.PressKey("k");
    Settle();
    EXPECT_EQ(fDisplay.ActiveWindow(), main);
    // The main window's recorder was still empty before the alert was hidden, so this list holds
    // only what came after, with no second ClearAll needed.
    EXPECT_EQ(Events(main).TypesWithoutMoves(),
              (std::vector<Type>{Type::Activated, Type::MouseEntered, Type::KeyDown, Type::KeyUp}));
}

TEST_F(HeadlessDisplayTest, FloatingWindowNeverTakesTheFocus) {
    NativeWindowId main = Make(BRect(0, 0, 199, 199));
    Settle();
    NativeWindowId pop = Make(BRect(20, 20, 89, 39), DisplayWindowKind::Floating, main);
    // Neither this call nor the click inside the pop-up's frame may move the focus; the click and
    // the key both go to the main window.
    fDisplay.ActivateWindow(pop);
    fDisplay.Click(BPoint(30, 30));
    fDisplay.PressKey("z");
    Settle();

    EXPECT_EQ(fDisplay.ActiveWindow(), main);
    EXPECT_TRUE(Events(pop).Events().empty());
    // The recorders are not cleared in this test, so the one Activated is from showing the main
    // window. A Deactivated or a second Activated would mean that the pop-up had disturbed the
    // focus.
    EXPECT_EQ(Events(main).TypesWithoutMoves(),
              (std::vector<Type>{Type::Activated, Type::MouseEntered, Type::MouseDown,
                                 Type::MouseUp, Type::KeyDown, Type::KeyUp}));
    EXPECT_FALSE(fDisplay.Window(pop)->active);
}

// A pop-up is not there for the pointer: moving onto it is still moving over the
// window beneath, and a click on it lands there, at the point under the pop-up.
TEST_F(HeadlessDisplayTest, PointerPassesThroughAPopUpToTheWindowBeneath) {
    NativeWindowId main = Make(BRect(10, 10, 209, 209));
    NativeWindowId other = Make(BRect(300, 10, 399, 109));
    Settle();
    // The pop-up runs from x = 150 to 349, across the main window (up to 209), a strip of desktop
    // (210 to 299) and the other window (from 300).
    NativeWindowId pop = Make(BRect(150, 100, 349, 119), DisplayWindowKind::Floating, main);
    // Puts the pointer in the main window beforehand, so that its MouseEntered is cleared away and
    // a second one would show up in the list below.
    fDisplay.MovePointer(BPoint(100, 90));
    ClearAll();

    fDisplay.MovePointer(BPoint(160, 105)); // onto the pop-up, over the main window
    fDisplay.Click(BPoint(160, 110));
    fDisplay.MovePointer(BPoint(340, 105)); // the pop-up, over the other window
    fDisplay.MovePointer(BPoint(250, 105)); // the pop-up, over the desktop
    Settle();

    EXPECT_TRUE(Events(pop).Events().empty());
    EXPECT_EQ(
        Events(main).TypesWithoutMoves(),
        (std::vector<Type>{Type::Activated, Type::MouseDown, Type::MouseUp, Type::MouseExited}));
    // Measured from the main window's left top, not the pop-up's: (160 - 10, 110 - 10) = (150,
    // 100).
    EXPECT_EQ(Events(main).OfType(Type::MouseDown).at(0).where, BPoint(150, 100));
    // Deactivated comes from the click that gave the main window the focus; the other two come
    // from moving onto the pop-up over this window and then off to the desktop.
    EXPECT_EQ(Events(other).TypesWithoutMoves(),
              (std::vector<Type>{Type::Deactivated, Type::MouseEntered, Type::MouseExited}));
    EXPECT_EQ(fDisplay.ActiveWindow(), main);
    // What is seen there is still the pop-up.
    EXPECT_EQ(fDisplay.WindowAtPoint(BPoint(160, 105)), pop);
}

TEST_F(HeadlessDisplayTest, ZeroHighPopUpIsOffTheScreenUntilItGrows) {
    NativeWindowId main = Make(BRect(0, 0, 199, 199));
    // Centred on a pointer at (100, 80), 20 pixels below it, 0 pixels high.
    NativeWindowId pop = Make(BRect(65, 100, 134, 99), DisplayWindowKind::Floating, main);
    fDisplay.PresentFrame(main, SolidFrame(200, 200, {200, 200, 200, 255}));
    fDisplay.PresentFrame(pop, SolidFrame(70, 40, {255, 255, 150, 255}));
    Settle();

    HeadlessImage before = fDisplay.ScreenImage();
    // These points include places where a border would be drawn around an empty frame, so they
    // show that the border is left out as well.
    for (BPoint p : {BPoint(64, 99), BPoint(65, 100), BPoint(100, 100), BPoint(135, 100)})
        EXPECT_EQ(before.PixelAt(int(p.x), int(p.y)), (rgb_color{200, 200, 200, 255}));
    EXPECT_EQ(fDisplay.WindowAtPoint(BPoint(100, 100)), main);
    // Height() is bottom less top, 99 - 100 = -1, which is one less than the number of pixel rows.
    EXPECT_EQ(fDisplay.Window(pop)->frame.Height(), -1);

    // Now covers (65, 100) to (134, 101), with the border one pixel outside, from (64, 99) to
    // (135, 102). No new frame is presented: the 40-row one given while the pop-up was empty is
    // kept and only its part inside the window shows.
    fDisplay.ResizeWindow(pop, 70, 2);
    Settle();
    HeadlessImage after = fDisplay.ScreenImage();
    EXPECT_EQ(after.PixelAt(64, 99), kFloatingBorderColor);
    EXPECT_EQ(after.PixelAt(65, 100), (rgb_color{255, 255, 150, 255}));
    EXPECT_EQ(after.PixelAt(134, 101), (rgb_color{255, 255, 150, 255}));
    EXPECT_EQ(after.PixelAt(135, 102), kFloatingBorderColor);
    EXPECT_EQ(after.PixelAt(100, 103), (rgb_color{200, 200, 200, 255}));
    EXPECT_EQ(fDisplay.WindowAtPoint(BPoint(100, 100)), pop);
}

TEST_F(HeadlessDisplayTest, ScreenImagePutsFramesAtTheirInclusiveFrames) {
    // The main window's content frame: 788 x 549 pixels.
    NativeWindowId main = Make(BRect(5, 22, 792, 570));
    NativeWindowId top = Make(BRect(100, 500, 299, 599));
    // Shown, it would cover the whole screen; any {1, 1, 1} pixel below would mean that a hidden
    // window's frame had been drawn.
    NativeWindowId hidden = Make(BRect(0, 0, 1023, 767), DisplayWindowKind::Titled, 0, false);
    NativeWindowId unpainted = Make(BRect(950, 10, 959, 19));
    DisplayFrame frame = SolidFrame(788, 549, {10, 20, 30, 255});
    // Mark the last pixel so an off-by-one in either direction shows.
    auto pixels = std::make_shared<FrameMemory>(frame.pixels->Size());
    std::memcpy(pixels->Data(), frame.pixels->Data(), pixels->Size());
    uint32 marker = 0x00fe0102;
    // Row 548 and column 787 are the last ones of 788 x 549. The stride counts bytes, while the
    // column has to be multiplied by the four bytes of a pixel.
    std::memcpy(pixels->Data() + size_t(548) * frame.stride + 787 * 4, &marker, 4);
    frame.pixels = pixels;
    fDisplay.PresentFrame(main, frame);
    fDisplay.PresentFrame(top, SolidFrame(200, 100, {90, 80, 70, 255}));
    fDisplay.PresentFrame(hidden, SolidFrame(1024, 768, {1, 1, 1, 255}));
    Settle();

    HeadlessImage screen = fDisplay.ScreenImage();
    ASSERT_EQ(screen.Width(), 1024);
    ASSERT_EQ(screen.Height(), 768);
    struct Case {
        int x, y;
        rgb_color expected;
    };
    // The marker lands at (5 + 787, 22 + 548) = (792, 570), and one pixel further right or down is
    // desktop. The smaller window is in front and reaches below the main one. At (955, 15) a
    // window is shown that was never given a frame.
    const Case cases[] = {
        {5, 22, {10, 20, 30, 255}},    {4, 22, kDesktopColor},        {5, 21, kDesktopColor},
        {699, 570, {10, 20, 30, 255}}, {792, 570, {254, 1, 2, 255}},  {793, 570, kDesktopColor},
        {792, 571, kDesktopColor},     {100, 500, {90, 80, 70, 255}}, {299, 599, {90, 80, 70, 255}},
        {300, 599, kDesktopColor},     {955, 15, kUnpaintedColor},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen.PixelAt(c.x, c.y), c.expected) << "at " << c.x << "," << c.y;

    // A window's own image is its last frame, in local coordinates; without a frame it is empty.
    HeadlessImage own = fDisplay.WindowImage(main);
    EXPECT_EQ(own.Width(), 788);
    EXPECT_EQ(own.PixelAt(787, 548), (rgb_color{254, 1, 2, 255}));
    EXPECT_TRUE(fDisplay.WindowImage(unpainted).IsEmpty());

    std::string path = ::testing::TempDir() + "display_screen.png";
    std::string error;
    ASSERT_TRUE(screen.WritePng(path, &error)) << error;
    std::ifstream png(path, std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    // A PNG file starts with an eight-byte signature whose second to fourth bytes spell "PNG".
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::remove(path.c_str());
    EXPECT_FALSE(screen.WritePng("/nonexistent-dir/x.png", &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

TEST_F(HeadlessDisplayTest, DoubleClickCountsNearbyQuickPresses) {
    NativeWindowId a = Make(BRect(0, 0, 99, 99));
    fDisplay.Click(BPoint(10, 10));
    fDisplay.Click(BPoint(12, 11));
    fDisplay.Click(BPoint(13, 11));
    fDisplay.Click(BPoint(40, 40)); // too far away: a new first click
    // The next click is at the same point as the last, so only the elapsed time can make it count
    // as a first click again.
    fDisplay.SetDoubleClickTime(0);
    fDisplay.Click(BPoint(40, 40)); // too late
    Settle();
    std::vector<int32> clicks;
    for (const DisplayEvent& e : Events(a).OfType(Type::MouseDown))
        clicks.push_back(e.clicks);
    EXPECT_EQ(clicks, (std::vector<int32>{1, 2, 3, 1, 1}));
}

TEST_F(HeadlessDisplayTest, DestroyedWindowGetsNothingMoreAndPassesTheFocus) {
    NativeWindowId a = Make(BRect(0, 0, 99, 99));
    NativeWindowId b = Make(BRect(50, 50, 149, 149));
    fDisplay.MovePointer(BPoint(60, 60));
    fDisplay.PressButton();
    // Destroyed while the button is held in it, so the display must let go of both the drag and
    // the focus. MouseDown stays b's last event: no MouseUp, MouseExited or Deactivated follows.
    fDisplay.DestroyWindow(b);
    fDisplay.MovePointer(BPoint(70, 70));
    fDisplay.ReleaseButton();
    fDisplay.PressKey("q");
    Settle();
    EXPECT_EQ(Events(b).Types().back(), Type::MouseDown);
    EXPECT_EQ(fDisplay.ActiveWindow(), a);
    EXPECT_FALSE(fDisplay.Window(b).has_value());
    std::vector<Type> types = Events(a).TypesWithoutMoves();
    EXPECT_EQ(std::count(types.begin(), types.end(), Type::KeyDown), 1);
}

TEST_F(HeadlessDisplayTest, ClipboardKeepsTheLastTextSetFromAnyThread) {
    // Joined before the read, so the text has been set by then; no Settle is needed.
    std::thread([this] { fDisplay.SetClipboardText("Helium"); }).join();
    EXPECT_EQ(fDisplay.ClipboardText(), "Helium");
}

TEST_F(HeadlessDisplayTest, QuitRequestReachesTheHandlerOnTheDisplayThread) {
    std::thread::id handlerThread;
    fDisplay.SetQuitHandler([&] { handlerThread = std::this_thread::get_id(); });
    fDisplay.RequestQuit();
    Settle();
    // A default-constructed id belongs to no thread, so this shows that the handler ran before
    // Settle returned.
    EXPECT_NE(handlerThread, std::thread::id());
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

// A stand-in for a window's looper: the sink hands each event to a worker thread as
// pending work, as the toolkit's sink posts a message, and the worker may post back
// to the display.
class PostingWorker {
public:
    // The thread starts running as soon as fThread is initialised, which is safe only because
    // fThread is the last member: the lock, queue and flags already exist.
    explicit PostingWorker(Display& display) : fDisplay(display), fThread([this] { Run(); }) {}
    // The flag is set under the lock so that the worker cannot miss it between testing its
    // condition and going to sleep.
    ~PostingWorker() {
        {
            std::lock_guard lock(fLock);
            fStop = true;
        }
        fChanged.notify_all();
        fThread.join();
    }

    // Takes a pointer because the sink is needed to create the window, before its id is known. The
    // id is read at each event, so the variable must outlive the sink's use.
    DisplayEventSink Sink(NativeWindowId* id) {
        return [this, id](const DisplayEvent& e) {
            // Counted before it is queued; otherwise the worker could call End for this event
            // before its Begin.
            IdleTracker::Default().Begin();
            {
                std::lock_guard lock(fLock);
                fQueue.push_back({*id, e});
            }
            fChanged.notify_all();
        };
    }

    int Handled() const {
        std::lock_guard lock(fLock);
        return fHandled;
    }

private:
    void Run() {
        std::unique_lock lock(fLock);
        for (;;) {
            fChanged.wait(lock, [this] { return fStop || !fQueue.empty(); });
            // Reached with an empty queue only when stopping, so events already queued are still
            // handled and each Begin gets its End.
            if (fQueue.empty())
                return;
            auto [id, event] = fQueue.front();
            fQueue.pop_front();
            fHandled++;
            // Released while calling the display, so the sink can go on queueing events in the
            // meantime. fHandled can be read without the lock below because only this thread
            // changes it.
            lock.unlock();
            // Every pointer event is answered with a new frame, as a view redraws.
            if (event.type == DisplayEvent::Type::MouseMoved)
                fDisplay.PresentFrame(id, SolidFrame(10, 10, {uint8(fHandled), 0, 0, 255}));
            // Ends only after the frame was presented, so the tracker cannot report idle while an
            // answer is still to be posted.
            IdleTracker::Default().End();
            lock.lock();
        }
    }

    Display& fDisplay;
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<std::pair<NativeWindowId, DisplayEvent>> fQueue;
    int fHandled = 0;
    bool fStop = false;
    std::thread fThread;
};

TEST(HeadlessIdle, TrackerReachesZeroAfterABurstOfInput) {
    HeadlessDisplay display;
    PostingWorker worker(display);
    NativeWindowId id = 0;
    DisplayWindowSpec windowSpec;
    windowSpec.frame = BRect(0, 0, 99, 99);
    // The id is stored before ShowWindow is called, so the events that showing causes are queued
    // with the right window.
    id = display.CreateWindow(windowSpec, worker.Sink(&id));
    display.ShowWindow(id);

    // Injected from several threads at once.
    std::vector<std::thread> injectors;
    for (int t = 0; t < 4; t++) {
        injectors.emplace_back([&display, t] {
            for (int i = 0; i < 100; i++) {
                // x runs from 0 to 99 and y is 0, 20, 40 or 60, all inside the window, so no
                // MouseExited adds to the total.
                display.MovePointer(BPoint(float(i % 100), float(t * 20)));
                display.TypeText("a");
            }
        });
    }
    // All input must be in before waiting, or the display might be idle for a moment between two
    // injections.
    for (std::thread& t : injectors)
        t.join();
    ASSERT_TRUE(display.WaitUntilIdle());
    EXPECT_EQ(IdleTracker::Default().Pending(), 0);
    // Activated, Entered, 400 moves and 400 key downs and ups.
    EXPECT_EQ(worker.Handled(), 2 + 400 + 800);
    // The window is 100 pixels wide, so a width of 10 shows that the worker's frames had arrived
    // by the time the display was idle.
    EXPECT_EQ(display.WindowImage(id).Width(), 10);
}

} // namespace
