#pragma once

#include "toolkit/display/Display.h"
#include "toolkit/display/SingleTouch.h"
#include "toolkit/display/XkbKeyboard.h"
#include "toolkit/display/wayland/WaylandCursors.h"
#include "toolkit/display/wayland/WaylandScroll.h"

#include <wayland-util.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

struct WaylandContext;
struct WaylandWindow;
class WaylandClipboard;
class WaylandRegistry;
struct wl_array;
struct wl_keyboard;
struct wl_keyboard_listener;
struct wl_pointer;
struct wl_pointer_listener;
struct wl_seat;
struct wl_seat_listener;
struct wl_surface;
struct wl_touch;
struct wl_touch_listener;

// The seat's input devices as the compositor gives them: the pointer, with the cursor
// of the shape the window under it asked for; the keyboard, whose keys are translated by
// xkbcommon and repeated here, as Wayland leaves repeating to its clients; and a touch
// screen, whose first point acts as the primary button (SingleTouch). Events go to the
// shared model, which tells the windows. Display thread only.
class WaylandSeat {
public:
    WaylandSeat(WaylandContext& context, WaylandRegistry& registry, WaylandClipboard& clipboard);
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;

    // The seat the registry has bound; its capabilities bring the devices.
    void Listen(wl_seat* seat);
    void Destroy();

    // Of the latest input event, which selections and cursors need.
    uint32 LastSerial() const { return fLastSerial; }
    // The window whose surface has the compositor's keyboard focus; 0 for none.
    NativeWindowId KeyboardFocus() const { return fKeyboardFocus; }
    // The keyboard focus has come to `w`, or to a surface of libdecor's frame around it.
    void KeyboardEntered(WaylandWindow* w, bool onDecoration);
    // The focus is on a surface of libdecor's frame.
    bool KeyboardOnDecoration() const { return fKeyboardOnDecoration; }
    // The alert that the model made active when the compositor gave the keyboard to a
    // window it blocks, which is to be brought back in front of it; 0 for none. Taking
    // it clears it.
    NativeWindowId TakeAlertToFront() { return std::exchange(fAlertToFront, 0); }
    wl_seat* Seat() const { return fSeat; }
    // With no window of the program holding the compositor's keyboard focus, none of
    // them is active, whatever the toolkit last chose.
    void FollowKeyboardFocus();

    void SetPointerShape(NativeWindowId id, DisplayPointerShape shape);
    // The window's surface has gone.
    void SurfaceGone(const WaylandWindow& w);
    // The window has gone: what it asked for, and keys that went to it.
    void WindowGone(NativeWindowId id);

    // When a held key repeats next; 0 for none.
    bigtime_t RepeatDeadline() const { return fRepeating ? fNextRepeat : 0; }
    // Repeats the held key if its time has come.
    void RepeatIfDue(bigtime_t now);

private:
    // Keys held down, for repeating: what they type and the window they went to.
    struct KeyDown {
        NativeWindowId to = 0;
        std::string bytes;
        char latin = 0;
    };

    static void Capabilities(void* data, wl_seat* seat, uint32 capabilities);
    static void Name(void* data, wl_seat* seat, const char* name);
    static const wl_seat_listener kSeatListener;

    static void PointerEnter(void* data, wl_pointer* pointer, uint32 serial, wl_surface* surface,
                             wl_fixed_t sx, wl_fixed_t sy);
    static void PointerLeave(void* data, wl_pointer* pointer, uint32 serial, wl_surface* surface);
    static void PointerMotion(void* data, wl_pointer* pointer, uint32 time, wl_fixed_t sx,
                              wl_fixed_t sy);
    static void PointerButton(void* data, wl_pointer* pointer, uint32 serial, uint32 time,
                              uint32 button, uint32 state);
    static void PointerAxis(void* data, wl_pointer* pointer, uint32 time, uint32 axis,
                            wl_fixed_t value);
    static void PointerFrame(void* data, wl_pointer* pointer);
    static void PointerAxisSource(void* data, wl_pointer* pointer, uint32 source);
    static void PointerAxisStop(void* data, wl_pointer* pointer, uint32 time, uint32 axis);
    static void PointerAxisDiscrete(void* data, wl_pointer* pointer, uint32 axis, int32 discrete);
    static void PointerAxisValue120(void* data, wl_pointer* pointer, uint32 axis, int32 value120);
    static const wl_pointer_listener kPointerListener;

    static void TouchDown(void* data, wl_touch* touch, uint32 serial, uint32 time,
                          wl_surface* surface, int32 id, wl_fixed_t x, wl_fixed_t y);
    static void TouchUp(void* data, wl_touch* touch, uint32 serial, uint32 time, int32 id);
    static void TouchMotion(void* data, wl_touch* touch, uint32 time, int32 id, wl_fixed_t x,
                            wl_fixed_t y);
    static void TouchFrame(void* data, wl_touch* touch);
    static void TouchCancel(void* data, wl_touch* touch);
    static void TouchShape(void* data, wl_touch* touch, int32 id, wl_fixed_t major,
                           wl_fixed_t minor);
    static void TouchOrientation(void* data, wl_touch* touch, int32 id, wl_fixed_t orientation);
    static const wl_touch_listener kTouchListener;

    static void Keymap(void* data, wl_keyboard* keyboard, uint32 format, int32 fd, uint32 size);
    static void KeyboardEnter(void* data, wl_keyboard* keyboard, uint32 serial, wl_surface* surface,
                              wl_array* keys);
    static void KeyboardLeave(void* data, wl_keyboard* keyboard, uint32 serial,
                              wl_surface* surface);
    static void Key(void* data, wl_keyboard* keyboard, uint32 serial, uint32 time, uint32 key,
                    uint32 state);
    static void Modifiers(void* data, wl_keyboard* keyboard, uint32 serial, uint32 depressed,
                          uint32 latched, uint32 locked, uint32 group);
    static void RepeatInfo(void* data, wl_keyboard* keyboard, int32 rate, int32 delay);
    static const wl_keyboard_listener kKeyboardListener;

    // The window the compositor says the pointer is in, for the model: 0 when it is in
    // none of ours.
    std::optional<NativeWindowId> Over() const;
    // The pointer at a point of a window's surface, in the toolkit's screen coordinates.
    void PointerAt(WaylandWindow& w, wl_fixed_t sx, wl_fixed_t sy, bool entering);
    // Shows the cursor of the shape that the window under the pointer asked for, at its
    // scale; `serial` is that of the pointer's entering.
    void ShowCursor(uint32 serial);
    void Button(uint32 button, bool pressed);
    void Scrolled(const WaylandScroll::Wheel& wheel);
    // The touch point's action at a point of `w`'s surface.
    void Touched(SingleTouch::Action action, WaylandWindow* w, wl_fixed_t x, wl_fixed_t y);

    void SendKeyDown(uint32 key, const KeyDown& down);
    void KeyPressed(uint32 key);
    void KeyReleased(uint32 key);
    // A key repeats while the window it went to stays active.
    void Repeat(bigtime_t now);
    void KeyboardLeft();

    WaylandContext& fContext;
    WaylandClipboard& fClipboard;
    WaylandCursors fCursors;

    wl_seat* fSeat = nullptr;
    wl_pointer* fPointerDevice = nullptr;
    wl_keyboard* fKeyboardDevice = nullptr;
    wl_touch* fTouchDevice = nullptr;
    uint32 fLastSerial = 0;
    // The seat's version: from 5 on, the pointer's events come in frames.
    uint32 fVersion = 1;
    WaylandScroll fScroll;
    SingleTouch fTouch;
    WaylandWindow* fTouchWindow = nullptr; // the window the touch point went down on

    WaylandWindow* fPointerWindow = nullptr; // the window whose surface the pointer is over
    uint32 fPointerEnterSerial = 0;
    std::map<NativeWindowId, DisplayPointerShape> fPointerShapes; // arrow where absent

    NativeWindowId fKeyboardFocus = 0;
    NativeWindowId fAlertToFront = 0;
    bool fKeyboardOnDecoration = false;
    XkbKeyboard fKeyboard;
    std::map<uint32, KeyDown> fKeysDown;
    int32 fRepeatRate = 25, fRepeatDelay = 600;
    uint32 fRepeatKey = 0;
    bool fRepeating = false;
    bigtime_t fNextRepeat = 0;
};
