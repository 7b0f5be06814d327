#pragma once

#include "toolkit/display/Display.h"
#include "toolkit/display/DisplayShared.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The rules by which the toolkit's windows share the screen and the input, kept once
// for every display. A display owns one model, tells it what happened (its protocol's
// events, the toolkit's requests) and carries out what the model decided (focus a
// native window, restack it); the model makes the DisplayEvents for the windows.
//
// The rules:
// - Stacking: pop-ups (Floating) above alerts (Modal) above ordinary windows (Titled);
//   inside a layer the most recently shown, raised or activated window is on top.
// - Activation: showing or clicking a Titled or Modal window makes it active; a
//   Floating window never becomes active. When the active window hides or goes away,
//   the focus passes to the topmost window that can take it.
// - Modality: while a Modal window is shown, only it and the pop-ups that belong to it
//   take keys or close requests; the pointer over any other window counts as over none.
// - The pointer belongs to the topmost shown window under it. A Floating window is not
//   there for the pointer: the pointer over it is over whatever lies beneath, so a
//   click on a pop-up reaches the window under it. While a button is held, the window
//   that got the MouseDown keeps the pointer (capture).
// - Keys go to the active window; a KeyUp goes where its KeyDown went.
// - Placement: an alert, each time it is shown, stands centred over the window it
//   belongs to (its parent, else the front window), moved onto the work area where it
//   would stand off it; it is told by a Moved event. A display whose protocol lets the
//   client place nothing leaves the place unsent, and the toolkit still counts it so.
// - Scale: a pop-up or an alert draws at the scale of the window it belongs to (for an
//   alert without one, the front window's), and follows it when that changes; any other
//   window starts at the display's default scale.
//
// Use: the model is not thread-safe; one thread (the display thread, or any thread
// under the display's lock) calls it. The events its calls make wait in the model, in
// order, until the display takes them, once a piece of work (a request, an event of its
// server) is done, and delivers them after letting go of any lock, since a sink may post
// requests back to the display:
//
//     fModel.PointerMoved(BPoint(rootX, rootY), idUnderPointer);
//     if (fModel.Active() != fFocused) ... // focus the native window the model chose
//     fModel.DeliverEvents(); // or, under a lock: out = TakeEvents(), and Deliver(out)
//                             // once the lock is let go
//
// A native display passes `over` to the pointer calls: the window its server says the
// pointer is in (0 when it is in another program's window or on the desktop), as the
// model cannot see other programs' windows. A headless display leaves it out and the
// model finds the window from its own stacking. Positions are in screen pixels.
class WindowManagerModel {
public:
    // What a window manager's frame (its title bar and borders) adds on each side of a
    // window's content, in device pixels of the screen; {} is none.
    struct FrameExtents {
        int left, right, top, bottom;
        bool operator==(const FrameExtents&) const = default;
    };

    struct Window : display_shared::WindowPlacement {
        NativeWindowId id = 0;
        bool shown = false;         // as the toolkit asked
        PixelScale scale;           // device pixels per logical pixel of its frames
        bool movedToFit = false;    // placed elsewhere than asked, not yet told
        int askedX = 0, askedY = 0; // where the program last put it
        FrameExtents frame{};       // none until the display learns it
        std::shared_ptr<DisplayEventSink> sink;

        // On the screen: shown and at least one pixel in each direction.
        bool Visible() const { return shown && width > 0 && height > 0; }
        bool IsFloating() const { return windowSpec.kind == DisplayWindowKind::Floating; }
        bool IsModal() const { return windowSpec.kind == DisplayWindowKind::Modal; }
        // A window whose size only the program changes: neither the window manager nor
        // the user resizes it.
        bool FixedSize() const { return !IsFloating() && (!windowSpec.resizable || IsModal()); }
    };

    using Outbox = std::vector<std::pair<std::shared_ptr<DisplayEventSink>, DisplayEvent>>;
    // The events made since the last take, oldest first.
    Outbox TakeEvents() { return std::exchange(fOutbox, {}); }
    static void Deliver(Outbox& out);
    // Takes the events and delivers them: for a caller that holds no lock.
    void DeliverEvents();

    // The window list. Add puts a hidden window at the top of its layer.
    Window& Add(NativeWindowId id, const DisplayWindowSpec& windowSpec, DisplayEventSink sink);
    void Remove(NativeWindowId id);
    // Both return false when nothing changed (unknown id, or already so).
    bool Show(NativeWindowId id);
    bool Hide(NativeWindowId id);
    void SetTitle(NativeWindowId id, const std::string& title);
    // Where the program puts the window; no events, the program knows.
    void Move(NativeWindowId id, int x, int y);
    void Resize(NativeWindowId id, int width, int height);
    // The program asks for the focus; refused (false) for a window that cannot take it.
    bool Activate(NativeWindowId id);
    void Raise(NativeWindowId id);

    // What the window manager or the user did outside the program. Moved and Resized
    // are sent only when the geometry really changed.
    void MovedByManager(NativeWindowId id, int x, int y);
    void ResizedByManager(NativeWindowId id, int width, int height);
    // A close request (a title bar's close button); dropped for a blocked window.
    void RequestClose(NativeWindowId id);
    // The native keyboard focus moved to `id` (0: to another program). Returns the
    // window the display should give the focus to instead, when the model refuses
    // this one (a pop-up, or a window an alert blocks); 0 when it accepts. For a blocked
    // window that is the alert standing over it (else the topmost alert), which becomes
    // active and goes to the top: the display is to bring it in front natively, since
    // the keys it takes from now on must go to a window the user sees.
    NativeWindowId NativeFocus(NativeWindowId id);
    void DeactivateAll();

    // Input. `over`: see the class comment.
    void PointerMoved(BPoint where, std::optional<NativeWindowId> over = {});
    // The same from a display that knows the device pixel under the pointer: (x, y) of
    // the screen's device pixels, at the default scale. Windows get the pointer on the
    // logical pixel that drew that device pixel, so that the last device pixel of a view
    // is on the view at any scale (at 2 a device pixel's corner can lie half a logical
    // pixel inside one, at 1.5 a logical pixel's device pixels are rounded).
    void PointerMovedToDevicePixel(int x, int y, std::optional<NativeWindowId> over = {});
    // The pointer left every window of the program (while nothing is captured).
    void PointerLeft();
    // The same, from a protocol that tells where the pointer went.
    void PointerLeft(BPoint where);
    // `clicks` 0 lets the model count clicks by time and distance.
    void ButtonPressed(uint32 button, std::optional<NativeWindowId> over = {}, int32 clicks = 0);
    // `cancelled`: the press is taken back (DisplayEvent::cancelled).
    void ButtonReleased(uint32 button, std::optional<NativeWindowId> over = {},
                        bool cancelled = false);
    void Wheel(float dx, float dy, std::optional<NativeWindowId> over = {});
    void SetModifiers(uint32 modifiers) { fModifiers = modifiers; }
    // A key went down: `key` carries bytes, key, latin and any modifiers beyond the
    // held ones; the model fills in the rest and sends it to the active window. With a
    // key code, the KeyUp of that code goes to the same window.
    void KeyDown(DisplayEvent key);
    void KeyUp(int32 keyCode);
    // A KeyDown and its KeyUp at once (typed text, an input method's commit).
    void KeyStroke(DisplayEvent key);
    // What an input method composed or finished: `text` is a TextPreedit or TextCommit
    // event with its bytes (and preeditCursor); it goes to the active window as keys do,
    // or to window `id`, the one whose input method context it came from. The end of
    // composing (an empty TextPreedit) reaches the window even when it takes no input
    // now, so that it does not keep showing text that will not be finished.
    void TextInput(DisplayEvent text);
    void TextInput(NativeWindowId id, DisplayEvent text);
    // Two presses of one button on one window count as a double click when they come
    // closer together than `micros` and no farther apart than `distance` pixels each
    // way: 400 ms and 4 pixels unless the desktop says otherwise.
    static constexpr bigtime_t kDoubleClickTime = 400'000;
    static constexpr int kDoubleClickDistance = 4;
    void SetDoubleClickTime(bigtime_t micros) { fDoubleClickTime = micros; }
    void SetDoubleClickDistance(int distance) { fDoubleClickDistance = distance; }

    // Window policies, the same on every display.
    // The program's name, which a window without a title of its own shows.
    void SetApplicationName(const std::string& name) { fApplicationName = name; }
    // The title a native window shows: its own, or the program's name when it has none.
    std::string NativeTitle(const Window& w) const;
    // The window an alert or a pop-up stands over: its parent while that is there, else
    // for an alert the front window; 0 for none.
    NativeWindowId OwnerOf(const Window& w) const;

    // Scale. The default is what windows added from now on start with unless they
    // follow another window. SetScale changes a window's scale (it moved to a screen of
    // another density, say) and that of the pop-ups and alerts that belong to it; each
    // shown one whose scale changed gets a Resized event of its unchanged frame, so that
    // it draws again at the new scale.
    //
    // Fit: a window that leads its own scale (not a pop-up, not an alert of a window)
    // never opens larger than the work area. When it would not fit at the default scale
    // it takes the largest scale that fits, down to 1, and it opens where its whole frame
    // lies on the work area (as much of it as can, from the top left); when shown it is
    // told by a Moved event of where it went. Its frame is its content and the window
    // manager's frame around it, as far as the display knows that (SetFrame). The work
    // area is in screen coordinates at the default scale; none (invalid, the default)
    // fits nothing.
    //
    // Screen coordinates are logical pixels at the default scale: a window at (x, y)
    // starts at device pixel DefaultScale().ToDevice(x) and is scale.ToDevice(width)
    // device pixels wide, at its own scale; from its origin on, the toolkit counts a
    // window's points on the screen in the window's own logical pixels.
    void SetDefaultScale(PixelScale scale) { fDefaultScale = scale; }
    void SetWorkArea(BRect area) { fWorkArea = area; }
    BRect WorkArea() const { return fWorkArea; }
    PixelScale DefaultScale() const { return fDefaultScale; }
    void SetScale(NativeWindowId id, PixelScale scale);
    // The largest scale up to `wanted`, down to 1, at which a window of width x height
    // logical pixels in a window manager's frame of `frame` fits the work area (`wanted`
    // without a work area).
    PixelScale FittingScale(int width, int height, PixelScale wanted,
                            FrameExtents frame = {}) const;
    // The window manager's frame around window `id`, as the display learnt it; negative
    // sides count as none. The fit counts it from now on. With `place`, for a window the
    // display has not yet put on the screen, a window that leads its own scale is fitted
    // again from where the program asked it to be, at the default scale: it may take
    // another scale (as by SetScale) and another place, told by a Moved event when it is
    // already shown and on Show otherwise; an alert already shown is placed again over
    // its owner. Returns whether its scale or place changed.
    bool SetFrame(NativeWindowId id, FrameExtents frame, bool place);
    // A window's scale; the default for an unknown one.
    PixelScale Scale(NativeWindowId id) const;

    // Where a window's pixels lie on the screen's device pixels, its border included:
    // from left, top up to right - 1, bottom - 1.
    struct DeviceSpan {
        int left, top, right, bottom;
    };
    DeviceSpan OnScreen(const Window& w) const;
    // Whether the window's pixels on the screen, its border included, hold `where`.
    // (A window at a scale of its own has its own logical pixels from its origin on.)
    bool Covers(const Window& w, BPoint where) const;

    // Looking at the state.
    Window* Find(NativeWindowId id);
    const Window* Find(NativeWindowId id) const;
    const std::vector<Window>& Windows() const { return fWindows; } // bottom to top
    std::vector<Window>& Windows() { return fWindows; }
    // The topmost visible window covering `where`, pop-ups included: what the eye sees.
    const Window* TopmostAt(BPoint where) const;
    // The window the pointer at `where` is over: pop-ups are not there for it.
    const Window* PointerWindowAt(BPoint where) const;
    NativeWindowId Active() const { return fActive; }
    NativeWindowId Hover() const { return fHover; }
    NativeWindowId Capture() const { return fCapture; }
    BPoint Pointer() const { return fPointer; }
    uint32 Buttons() const { return fButtons; }
    uint32 Modifiers() const { return fModifiers; }
    bool ModalShown() const;
    bool TakesInput(const Window& w) const;
    bool CanActivate(const Window& w) const;
    // The topmost shown Titled window: what an alert stands over.
    NativeWindowId FrontWindow() const;

    // The pointer in window `w`'s coordinates. After PointerMovedToDevicePixel it is the
    // logical pixel whose device pixels, at the window's scale, hold the pointer.
    BPoint PointerInWindow(const Window& w) const;
    DisplayEvent MakeEvent(DisplayEvent::Type type, const Window& w) const;
    // `key` made into an event of `type` for `w`: the held modifiers join its own.
    DisplayEvent KeyEvent(DisplayEvent::Type type, const Window& w, DisplayEvent key) const;
    // Queues an event for a window, to go with the model's own.
    void Send(const Window& w, DisplayEvent e);
    void Send(const Window& w, DisplayEvent::Type type);

private:
    void Restack();
    void Fit(Window& w) const;
    // Moves the window as little as it takes to put its whole frame on the work area (as
    // much of it as can be, from the top left).
    void KeepOnWorkArea(Window& w) const;
    // Centres an alert over the window it stands over (OwnerOf), on the work area.
    void PlaceAlert(Window& w) const;
    // The window whose scale `w` takes (its parent or the front window); 0 when it leads
    // its own.
    NativeWindowId ScaleLeaderOf(const Window& w) const;
    void MoveToTop(NativeWindowId id);
    void SetActive(NativeWindowId id);
    void SetHover(NativeWindowId id);
    void PassFocus();
    void Withdraw(Window& w, bool tellIt);
    // The window that owns the pointer now, given what the server reported.
    NativeWindowId OwnerAt(std::optional<NativeWindowId> over) const;
    void UpdateHover(std::optional<NativeWindowId> over);

    std::vector<Window> fWindows; // the stacking order, bottom first
    Outbox fOutbox;               // events not yet taken
    BPoint fPointer;
    // The screen's device pixel under the pointer, when the display gave it.
    std::optional<std::pair<int, int>> fPointerDevice;
    uint32 fButtons = 0;
    uint32 fModifiers = 0;
    NativeWindowId fCapture = 0;
    NativeWindowId fHover = 0;
    NativeWindowId fActive = 0;
    NativeWindowId fLastClickWindow = 0;
    uint32 fLastClickButtons = 0;
    BPoint fLastClickWhere;
    bigtime_t fLastClickWhen = 0;
    int32 fClicks = 0;
    bigtime_t fDoubleClickTime = kDoubleClickTime;
    int fDoubleClickDistance = kDoubleClickDistance;
    std::string fApplicationName;
    PixelScale fDefaultScale;
    BRect fWorkArea;
    // Key code -> the window its KeyDown went to, and that KeyDown.
    std::map<int32, std::pair<NativeWindowId, DisplayEvent>> fKeysDown;
};
