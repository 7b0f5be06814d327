#pragma once

#include "toolkit/display/DisplayPointerShape.h"
#include "toolkit/display/FrameMemory.h"
#include "toolkit/support/BPoint.h"
#include "toolkit/support/BRect.h"
#include "toolkit/support/PixelScale.h"
#include "toolkit/support/SupportDefs.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The seam between the toolkit and the outside world. A Display owns the native
// windows and the source of input. It is a server with a thread of its own: every
// request below is queued and carried out there, in order, and may be called from any
// thread. It reaches a window only through the window's DisplayEvent sink, which it
// calls on its own thread; the sink must not block and must not take a window lock
// (the toolkit's sink turns the event into a BMessage and posts it).

using NativeWindowId = uint32;

enum class DisplayWindowKind {
    Titled,   // a normal window with a title bar and a close button
    Modal,    // an alert: above its application, the other windows take no input
    Floating, // a bordered pop-up above its subset window; never takes the focus
};

// A window's content is (frame.Width() + 1) x (frame.Height() + 1) pixels, as a BRect
// covers its edges; a frame whose bottom is top - 1 is 0 pixels high. A Floating window
// is 0 pixels high or taller; while it is 0 high the display keeps it off the screen.
// The display draws a Floating window's 1-pixel border outside its content frame, as a
// window manager draws a title bar, so the frame still names exactly the pixels the
// window paints.
struct DisplayWindowSpec {
    BRect frame; // content area in screen coordinates, inclusive
    std::string title;
    DisplayWindowKind kind = DisplayWindowKind::Titled;
    bool resizable = true;
    NativeWindowId parent = 0; // for Floating and Modal: the window it stays above (0: none)
};

// Pixels of one finished frame: 32-bit native-endian xRGB (Cairo's RGB24), `stride`
// bytes per row. Immutable once handed over, so the display may keep it. At a scale s a
// window of w × h logical pixels has a frame of scale.ToDevice(w) × scale.ToDevice(h)
// device pixels (s·w × s·h, rounded): width, height and stride count device pixels, while
// `dirty` stays in the window's (logical) coordinates. `dirty` is a short list of
// rectangles that do not overlap, so that a display sends only what changed rather than
// the box around it; an empty list means the whole frame.
//
// For a display that keeps what a window shows itself (see KeepsContent), a frame may
// carry only its changed parts: then `parts` lists them, each with rows of its own in
// `pixels`, and the frame's `stride` is unused.
struct DisplayFramePart {
    int x = 0, y = 0, width = 0, height = 0; // the device pixels of the window it sets
    size_t offset = 0; // where its `height` rows start in `pixels`, `stride` bytes each
    int stride = 0;
    int column = 0; // the pixel of each row where x lies
};
struct DisplayFrame {
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelScale scale;
    std::shared_ptr<const FrameMemory> pixels;
    std::vector<BRect> dirty; // what changed since the last frame, in content coordinates
    std::vector<DisplayFramePart> parts;
};

struct DisplayEvent {
    enum class Type {
        MouseMoved,
        MouseDown,
        MouseUp,
        MouseWheel,
        MouseEntered,
        MouseExited,
        KeyDown,
        KeyUp,
        Activated,   // the window got the keyboard focus
        Deactivated, // the window lost it
        CloseRequested,
        Moved,   // by the window manager; `frame` is the new content frame
        Resized, // likewise
        // From an input method, for the window's focus view:
        TextPreedit, // `bytes`: the text being composed (empty: composing ended);
                     // `preeditCursor`: the caret's byte offset in it, -1 to hide it
        TextCommit,  // `bytes`: finished text to insert as if typed
    };
    Type type = Type::MouseMoved;
    BPoint where;       // pointer in the window's content coordinates
    BPoint screenWhere; // pointer in screen coordinates
    uint32 buttons = 0; // B_PRIMARY_MOUSE_BUTTON... held after this event
    uint32 modifiers = 0;
    int32 clicks = 1; // click count of a MouseDown
    // MouseUp: the press was taken back (the system took over a touch), so it pushes
    // nothing where it ends.
    bool cancelled = false;
    // MouseWheel, down and right positive: one notch of a classic wheel is 1; a
    // high-resolution wheel or a touchpad gives fractions, which scroll by pixels.
    float wheelX = 0, wheelY = 0;
    std::string bytes; // KeyDown/KeyUp: the UTF-8 text of the key, or one key byte (B_TAB...)
    int32 key = 0;     // a physical key code, when known
    // KeyDown/KeyUp: the key's Latin letter or digit, lower-case ASCII; 0 when it has
    // none. That is the active layout's own character where it is one (the key labelled A
    // on a French layout is 'a'), else the same key's character in the US layout (the key
    // of Cyrillic С is 'c'). Shortcuts match on it, so they work on every layout.
    char latin = 0;
    BRect frame;              // Moved/Resized
    bigtime_t when = 0;       // microseconds, monotonic
    int32 preeditCursor = -1; // TextPreedit
};

// What the focused view of a window offers an input method.
struct DisplayTextInput {
    bool enabled = false; // a view that takes typed text has the focus
    BRect caret;          // the caret, in the window's content coordinates (logical px)
    // Which text view it is. Another value is another field, for which an input method
    // starts anew even where the caret happens to stand in the same place.
    uint32 field = 0;

    bool operator==(const DisplayTextInput& other) const = default;
};

using DisplayEventSink = std::function<void(const DisplayEvent&)>;

// Who the program is to the desktop, as the application says (Display::SetIdentity).
struct DisplayIdentity {
    std::string name;      // as people read it; an untitled window shows it
    std::string command;   // the program's command: X11's WM_CLASS, the start of its errors
    std::string desktopId; // its desktop entry's id, by which a shell finds its name and icon
};

// A display implements every request declared "= 0" below: windows (create, destroy,
// show, hide, title, move, resize, activate, raise), frames, the screen's frame and the
// clipboard's text. The rest have defaults that a display overrides where it can do
// better: NewFrameMemory gives heap memory, SetTextInput has no input method,
// SetPointerShape keeps the display's own pointer, SetPrimarySelection keeps nothing,
// WindowScale is 1, ShowsWindowsToUser is true, RequestClipboardText answers at once
// from ClipboardText, and SetQuitHandler keeps nothing.
class Display {
public:
    virtual ~Display() = default;

    // The display that new windows use. On first use the toolkit opens the Wayland
    // display where WAYLAND_DISPLAY names a compositor, else (or when that compositor
    // cannot be reached but DISPLAY names a server) the X11 one, unless a test or tool
    // has installed another (the headless one) before.
    // Null when no display could be opened (no X server, say); OpenError() then tells
    // why, in one line fit for the program to print before it exits.
    static Display* Current();
    static std::string OpenError();
    static void Install(std::unique_ptr<Display> display);
    // Ends the current display (its thread, its native windows).
    static void Shutdown();
    // The application's identity, which displays opened from now on give their windows.
    // Until the application sets it, it is made from the program's file name: that
    // name for the command and the desktop id, with a capital first letter for the name.
    static void SetIdentity(const DisplayIdentity& identity);
    static DisplayIdentity Identity();
    // Settles what the displays' libraries read from the environment, once, before any
    // thread starts (it may change the environment). With no session bus to reach,
    // libdbus would launch one of its own for the X display the moment a library asks
    // for the bus (libdecor does, for the desktop's settings), and that bus would outlive
    // the program; such a lookup is made to fail at once instead. A launcher's tokens
    // are taken out of it here too (LaunchToken).
    static void PrepareEnvironment();

    virtual NativeWindowId CreateWindow(const DisplayWindowSpec& windowSpec,
                                        DisplayEventSink sink) = 0;
    virtual void DestroyWindow(NativeWindowId id) = 0;
    virtual void ShowWindow(NativeWindowId id) = 0;
    virtual void HideWindow(NativeWindowId id) = 0;
    virtual void SetTitle(NativeWindowId id, const std::string& title) = 0;
    virtual void MoveWindow(NativeWindowId id, BPoint leftTop) = 0; // content left-top, screen
    // The content's new size in pixels (not a BRect's Width()); 0 is allowed.
    virtual void ResizeWindow(NativeWindowId id, int width, int height) = 0;
    virtual void ActivateWindow(NativeWindowId id) = 0;
    virtual void RaiseWindow(NativeWindowId id) = 0;
    virtual void PresentFrame(NativeWindowId id, DisplayFrame frame) = 0;
    // Memory of `size` bytes for window `id`'s frames, zeroed (black), which the window
    // draws into and hands back in PresentFrame. It may be let go of on any thread, after the
    // window or the display has gone. The default is the heap.
    virtual std::shared_ptr<FrameMemory> NewFrameMemory(NativeWindowId id, size_t size);
    // Whether the display keeps the picture of window `id` itself (in the server, say),
    // so that its frames need hold only the parts that changed, and the window keeps
    // none. The default is no: every frame is whole.
    virtual bool KeepsContent(NativeWindowId id) const {
        (void)id;
        return false;
    }
    // Queued like every request. The display enables its input method for the window
    // and places the input method's candidate window by `caret`. While an input method
    // composes, the key presses it consumes produce no KeyDown; the keys it does not
    // want still come as KeyDown and KeyUp. The default does nothing.
    virtual void SetTextInput(NativeWindowId id, const DisplayTextInput& state) {
        (void)id;
        (void)state;
    }

    // Queued like every request. The pointer's shape while it is over window `id`, until
    // the next call; a new window shows the arrow. The display takes the shape from the
    // user's cursor theme at the window's scale. The default does nothing.
    virtual void SetPointerShape(NativeWindowId id, DisplayPointerShape shape) {
        (void)id;
        (void)shape;
    }

    // The device pixels per logical pixel that window `id` should draw its frames with
    // (1 to 3 in steps of 1/120: the desktop's scale). A pop-up or an alert gets its
    // parent's. Every request and event stays in logical pixels whatever the scale; only
    // frames differ.
    virtual PixelScale WindowScale(NativeWindowId id) const {
        (void)id;
        return 1;
    }

    virtual BRect ScreenFrame() const = 0;
    // The part of the screen that windows may take: the screen less the desktop's panels
    // and docks, in screen coordinates (logical pixels at the desktop's scale). A window
    // never opens larger than it: it takes a smaller scale, down to 1, and is placed on it
    // (see WindowManagerModel). The default is the whole screen.
    virtual BRect WorkArea() const { return ScreenFrame(); }
    // Whether a user sees these windows; the headless display's are in memory only, so
    // assistive technology is not told of them.
    virtual bool ShowsWindowsToUser() const { return true; }
    virtual std::string ClipboardText() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    // Asks for the clipboard's text without waiting for it: `done` gets the text, or
    // nullopt when there is none or its owner did not answer in time. It may run on any
    // thread, the display's or the caller's before this returns, so it must only post a
    // message and never touch a view. The default answers at once from ClipboardText().
    virtual void RequestClipboardText(std::function<void(std::optional<std::string>)> done);
    // The primary selection: the text the user selected last, which the middle button
    // pastes (X11's PRIMARY; on Wayland the primary selection where the compositor
    // offers it). Queued like every request. The default keeps nothing.
    virtual void SetPrimarySelection(const std::string& text) { (void)text; }
    // Asks for the primary selection's text as RequestClipboardText asks for the
    // clipboard's, with the same rules for `done`. The default answers nullopt at once.
    virtual void RequestPrimarySelection(std::function<void(std::optional<std::string>)> done) {
        done(std::nullopt);
    }

    // Called on the display thread when the system asks the whole program to quit
    // (the session ends, say); the toolkit posts B_QUIT_REQUESTED to the application.
    // The default keeps nothing: only a display that hears such a request calls it (the
    // headless one, when a test asks); on the native ones a session's end reaches the
    // program as a signal.
    virtual void SetQuitHandler(std::function<void()> handler) { (void)handler; }
};
