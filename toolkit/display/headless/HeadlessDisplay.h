#pragma once

#include "toolkit/display/Display.h"
#include "toolkit/display/headless/HeadlessImage.h"
#include "toolkit/support/InterfaceDefs.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the headless display knows of one window.
struct HeadlessWindowInfo {
    NativeWindowId id = 0;
    DisplayWindowSpec windowSpec; // as created, with the latest title
    BRect frame;                  // the content frame now (bottom = top - 1 when 0 high)
    bool shown = false;
    int z = 0; // place in the stacking order, 0 at the bottom
    bool active = false;
};

// What the frames a window presented sent and changed (see CountPresents).
struct HeadlessPresentTally {
    int64 frames = 0;
    int64 sentPixels = 0;    // device pixels their damage named, as a native display sends
    int64 changedPixels = 0; // device pixels that differ from the frame before each
    // Each rectangle sent, in device pixels, with how many of its pixels differ.
    struct Sent {
        int x = 0, y = 0, width = 0, height = 0;
        int64 changed = 0;
    };
    std::vector<Sent> sent;
};

// A display without a screen: windows live at their frames on a virtual screen, in a
// stacking order, with a pointer and a keyboard focus. Tests and tools inject input and
// read back what a user would see. Every injecting call is thread-safe and returns once
// its work is queued; call WaitUntilIdle before looking at the outcome.
//
// Input follows the rules of WindowManagerModel, as on every display: the pointer
// belongs to the topmost shown window under it, pop-ups let it through to what lies
// beneath, a held button keeps the window that took the MouseDown, keys go to the
// active window, and a shown Modal window blocks the others.
class HeadlessDisplay final : public Display {
public:
    // The screen is screenWidth x screenHeight logical pixels; at a `scale` above 1 (up to
    // 3, in steps of 1/120) every window draws with that many device pixels per logical
    // one, and ScreenImage is that many times larger, as on a high-density screen. Input
    // and frames stay logical.
    explicit HeadlessDisplay(int screenWidth = 1024, int screenHeight = 768, PixelScale scale = 1);
    ~HeadlessDisplay() override;

    // Display.
    NativeWindowId CreateWindow(const DisplayWindowSpec& windowSpec,
                                DisplayEventSink sink) override;
    void DestroyWindow(NativeWindowId id) override;
    void ShowWindow(NativeWindowId id) override;
    void HideWindow(NativeWindowId id) override;
    void SetTitle(NativeWindowId id, const std::string& title) override;
    void MoveWindow(NativeWindowId id, BPoint leftTop) override;
    void ResizeWindow(NativeWindowId id, int width, int height) override;
    void ActivateWindow(NativeWindowId id) override;
    void RaiseWindow(NativeWindowId id) override;
    void PresentFrame(NativeWindowId id, DisplayFrame frame) override;
    void SetTextInput(NativeWindowId id, const DisplayTextInput& state) override;
    void SetPointerShape(NativeWindowId id, DisplayPointerShape shape) override;
    PixelScale WindowScale(NativeWindowId id) const override;
    BRect ScreenFrame() const override;
    // The whole screen unless SetWorkArea said otherwise.
    BRect WorkArea() const override;
    bool ShowsWindowsToUser() const override { return false; }
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    // The primary selection, held as the clipboard is: a test sets it as another program
    // would by selecting text, and reads what the program's own selecting set.
    void SetPrimarySelection(const std::string& text) override;
    void RequestPrimarySelection(std::function<void(std::optional<std::string>)> done) override;
    std::string PrimarySelectionText() const;
    void SetQuitHandler(std::function<void()> handler) override;

    // Injected input. Points are in screen coordinates.
    void MovePointer(BPoint where);
    // The pointer onto device pixel (x, y) of ScreenImage, as a native display that
    // counts device pixels gives it.
    void MovePointerToDevicePixel(int x, int y);
    void PressButton(uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
    void ReleaseButton(uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
    void Click(BPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
    void Wheel(float dx, float dy);
    // A touch screen's points, `id` telling them apart (SingleTouch): the first one down
    // acts as the primary button at its place.
    void TouchDown(int32 id, BPoint where);
    void TouchMove(int32 id, BPoint where);
    void TouchUp(int32 id);
    void CancelTouch();
    // Modifier keys held down from now on; they ride on every later pointer and key
    // event, together with the ones a PressKey names.
    void SetModifiers(uint32 modifiers);
    // One KeyDown and one KeyUp per character, carrying the character's UTF-8 bytes.
    void TypeText(const std::string& utf8);
    // A KeyDown and KeyUp carrying `bytes`: a key byte (std::string(1, B_TAB)) or text.
    // `latin` is the key's Latin letter (see DisplayEvent::latin); 0 takes it from
    // `bytes`, as a US keyboard would. A Russian С key is PressKey("\xd1\x81", mods, 'c').
    void PressKey(const std::string& bytes, uint32 modifiers = 0, char latin = 0);
    // A key by name, as scripts write it: "Tab", "Shift+Tab", "Enter", "Escape",
    // "BackSpace", "Delete", "Left", "Right", "Up", "Down", "Home", "End", "Space",
    // "PageUp", "PageDown", "Ctrl+C", or a single character. False when unknown.
    bool PressKeyNamed(const std::string& combo);
    // Turns a name as above into key bytes and modifiers; false when unknown.
    static bool ParseKeyName(const std::string& combo, std::string* bytes, uint32* modifiers);
    // An input method's work, for the active window: the text it is composing, with
    // the caret at byte `cursor` of it (-1: none; an empty text ends composing), and the
    // text it finished.
    void Compose(const std::string& preedit, int32 cursor = -1);
    void Commit(const std::string& text);

    // The window manager's actions.
    void DeactivateAll();
    void RequestClose(NativeWindowId id);
    // The system asks the program to quit (as SIGTERM would): calls the quit handler.
    void RequestQuit();
    // Two MouseDowns of the same buttons on the same window closer together than this
    // count as a double click (400 ms unless changed).
    void SetDoubleClickTime(bigtime_t micros);
    // Puts a window at another scale (1..3), as when it moves to a screen of another
    // density; its pop-ups and alerts follow, and each is told by a Resized event that
    // keeps its frame. ScreenImage leaves a window unpainted while its last frame's scale
    // is not the window's.
    void SetWindowScale(NativeWindowId id, PixelScale scale);
    // The desktop's panels take the rest of the screen: windows made from now on fit in
    // `area` (screen coordinates), as they do in the whole screen otherwise.
    void SetWorkArea(BRect area);

    // Looking at the screen. These read the state as it is now; after injecting, wait.
    // The topmost shown window that covers `where`, pop-ups included (what a user sees
    // there, not where a click goes); 0 when none.
    NativeWindowId WindowAtPoint(BPoint where) const;
    std::vector<HeadlessWindowInfo> Windows() const; // bottom to top
    std::optional<HeadlessWindowInfo> Window(NativeWindowId id) const;
    NativeWindowId ActiveWindow() const;
    // What the window last asked of the input method (not enabled when it never asked).
    DisplayTextInput TextInput(NativeWindowId id) const;
    // The pointer shape the window last asked for (the arrow when it never asked), and how
    // many times it asked.
    DisplayPointerShape PointerShape(NativeWindowId id) const;
    int PointerShapeRequests(NativeWindowId id) const;
    BPoint PointerPosition() const;
    // The last frame a window presented, as it was sent (in device pixels); empty when
    // none yet.
    HeadlessImage WindowImage(NativeWindowId id) const;
    // From the next frame on, tallies the window's frames afresh: what each one's damage
    // names and what really changed (every pixel, for a frame of another size).
    void CountPresents(NativeWindowId id);
    HeadlessPresentTally PresentTally(NativeWindowId id) const;
    // The whole screen as a user would see it: the desktop colour, then every shown
    // window that is not 0 high, bottom to top, with the borders of pop-ups. At scale s
    // it is s times the logical screen in each direction, rounded; a window at a scale of
    // its own (one that had to fit) is drawn at that one.
    HeadlessImage ScreenImage() const;

    // Waits until the display has carried out every request and no work is pending
    // anywhere in the toolkit (IdleTracker); false when the timeout passed first.
    bool WaitUntilIdle(bigtime_t timeoutMicros = 10'000'000);

private:
    struct State;
    std::unique_ptr<State> fState;
};
