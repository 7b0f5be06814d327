/*
 * Turns the seat's pointer, touch and keyboard events into calls on the window model, most of them
 * followed by Deliver. Capabilities creates and drops the devices, and their static handlers
 * recover the object from the data pointer. The handlers share the window under the pointer, the
 * window touched, the keys held down and the latest input serial. Key repeat is made here:
 * KeyPressed sets the due time, and the owner has to keep calling RepeatIfDue. SurfaceGone and
 * WindowGone must be called when a window goes, so that nothing here still refers to it.
 */
#include "toolkit/display/wayland/WaylandSeat.h"

#include "toolkit/display/wayland/WaylandClipboard.h"
#include "toolkit/display/wayland/WaylandContext.h"
#include "toolkit/kernel/SystemTime.h"
#include "toolkit/support/InterfaceDefs.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

// Zero stands for a button the toolkit has no bit for; Button drops those without a word to the
// model.
uint32 ButtonBit(uint32 button) {
    switch (button) {
    case BTN_LEFT:
        return B_PRIMARY_MOUSE_BUTTON;
    case BTN_RIGHT:
        return B_SECONDARY_MOUSE_BUTTON;
    case BTN_MIDDLE:
        return B_TERTIARY_MOUSE_BUTTON;
    }
    return 0;
}

} // namespace

WaylandSeat::WaylandSeat(WaylandContext& context, WaylandRegistry& registry,
                         WaylandClipboard& clipboard)
    : fContext(context), fClipboard(clipboard), fCursors(registry) {}

void WaylandSeat::Listen(wl_seat* seat) {
    fSeat = seat;
    // The bound version tells PointerAxis whether frames will come or each axis event has to count
    // at once.
    fVersion = wl_seat_get_version(seat);
    wl_seat_add_listener(fSeat, &kSeatListener, this);
}

// Every device pointer is nulled after its destroy, so a later ShowCursor finds no pointer device
// and returns.
void WaylandSeat::Destroy() {
    fCursors.Destroy();
    if (fPointerDevice)
        wl_pointer_destroy(fPointerDevice);
    fPointerDevice = nullptr;
    if (fKeyboardDevice)
        wl_keyboard_destroy(fKeyboardDevice);
    fKeyboardDevice = nullptr;
    if (fTouchDevice)
        wl_touch_destroy(fTouchDevice);
    fTouchDevice = nullptr;
    if (fSeat)
        wl_seat_destroy(fSeat);
    fSeat = nullptr;
}

// The seat: its devices come and go with its capabilities.

void WaylandSeat::Capabilities(void* data, wl_seat* seat, uint32 capabilities) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    // The event carries the full set of capabilities, not the change, so it is compared with the
    // devices already held. A repeated event with the same set creates and destroys nothing.
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool hasTouch = capabilities & WL_SEAT_CAPABILITY_TOUCH;
    if (hasPointer && !s->fPointerDevice) {
        s->fPointerDevice = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(s->fPointerDevice, &kPointerListener, s);
    } else if (!hasPointer && s->fPointerDevice) {
        wl_pointer_destroy(s->fPointerDevice);
        s->fPointerDevice = nullptr;
        s->fPointerWindow = nullptr;
        // The device is destroyed here and can send no leave event any more, so the model is told
        // in its place.
        s->fContext.model.PointerLeft();
        s->fContext.Deliver();
    }
    if (hasKeyboard && !s->fKeyboardDevice) {
        s->fKeyboardDevice = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(s->fKeyboardDevice, &kKeyboardListener, s);
    } else if (!hasKeyboard && s->fKeyboardDevice) {
        wl_keyboard_destroy(s->fKeyboardDevice);
        s->fKeyboardDevice = nullptr;
        // Does what a leave event would have done: keys held down get their releases, and the
        // focus is cleared.
        s->KeyboardLeft();
    }
    if (hasTouch && !s->fTouchDevice) {
        s->fTouchDevice = wl_seat_get_touch(seat);
        wl_touch_add_listener(s->fTouchDevice, &kTouchListener, s);
    } else if (!hasTouch && s->fTouchDevice) {
        wl_touch_destroy(s->fTouchDevice);
        s->fTouchDevice = nullptr;
        s->Touched(s->fTouch.Cancel(), nullptr, 0, 0);
    }
    s->fClipboard.UseSeat(seat);
}

void WaylandSeat::Name(void*, wl_seat*, const char*) {}

const wl_seat_listener WaylandSeat::kSeatListener = {Capabilities, Name};

// The pointer.

void WaylandSeat::PointerEnter(void* data, wl_pointer*, uint32 serial, wl_surface* surface,
                               wl_fixed_t sx, wl_fixed_t sy) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    s->fLastSerial = serial;
    // Null when the surface belongs to none of the windows. Motion is then ignored and the cursor
    // left alone until the pointer enters a window.
    s->fPointerWindow = s->fContext.FindSurface(surface);
    // Kept apart from fLastSerial, which buttons and keys overwrite: wl_pointer_set_cursor wants
    // the serial of the enter event, also when the shape changes later.
    s->fPointerEnterSerial = serial;
    s->ShowCursor(serial);
    if (s->fPointerWindow)
        s->PointerAt(*s->fPointerWindow, sx, sy, true);
}

void WaylandSeat::PointerLeave(void* data, wl_pointer*, uint32, wl_surface* surface) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    // A leave for another surface must not clear the window the pointer is on now.
    if (s->fPointerWindow && s->fPointerWindow->surface == surface)
        s->fPointerWindow = nullptr;
    s->fContext.model.PointerLeft();
    s->fContext.Deliver();
}

void WaylandSeat::PointerMotion(void* data, wl_pointer*, uint32, wl_fixed_t sx, wl_fixed_t sy) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    if (s->fPointerWindow)
        s->PointerAt(*s->fPointerWindow, sx, sy, false);
}

void WaylandSeat::PointerButton(void* data, wl_pointer*, uint32 serial, uint32, uint32 button,
                                uint32 state) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    s->fLastSerial = serial;
    s->Button(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
}

// Scrolling: from version 5 on a frame gathers a gesture's axis events (WaylandScroll).
void WaylandSeat::PointerAxis(void* data, wl_pointer*, uint32, uint32 axis, wl_fixed_t value) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    if (s->fVersion >= WL_POINTER_FRAME_SINCE_VERSION)
        s->fScroll.Axis(axis, wl_fixed_to_double(value));
    else
        s->Scrolled(WaylandScroll::Unframed(axis, wl_fixed_to_double(value)));
}

void WaylandSeat::PointerFrame(void* data, wl_pointer*) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    // Frames also close motion and button events; with no axis event gathered there is no step,
    // and nothing is sent.
    if (std::optional<WaylandScroll::Wheel> wheel = s->fScroll.Frame())
        s->Scrolled(*wheel);
}

void WaylandSeat::PointerAxisSource(void* data, wl_pointer*, uint32 source) {
    static_cast<WaylandSeat*>(data)->fScroll.Source(source);
}

void WaylandSeat::PointerAxisStop(void*, wl_pointer*, uint32, uint32) {}

void WaylandSeat::PointerAxisDiscrete(void* data, wl_pointer*, uint32 axis, int32 discrete) {
    static_cast<WaylandSeat*>(data)->fScroll.Discrete(axis, discrete);
}

void WaylandSeat::PointerAxisValue120(void* data, wl_pointer*, uint32 axis, int32 value120) {
    static_cast<WaylandSeat*>(data)->fScroll.Value120(axis, value120);
}

const wl_pointer_listener WaylandSeat::kPointerListener = {
    PointerEnter, PointerLeave,      PointerMotion,   PointerButton,       PointerAxis,
    PointerFrame, PointerAxisSource, PointerAxisStop, PointerAxisDiscrete, PointerAxisValue120,
};

void WaylandSeat::Scrolled(const WaylandScroll::Wheel& wheel) {
    fContext.model.Wheel(wheel.dx, wheel.dy, Over());
    fContext.Deliver();
}

// A touch screen.

void WaylandSeat::TouchDown(void* data, wl_touch*, uint32 serial, uint32, wl_surface* surface,
                            int32 id, wl_fixed_t x, wl_fixed_t y) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    WaylandWindow* w = s->fContext.FindSurface(surface);
    if (!w)
        return;
    const SingleTouch::Action action = s->fTouch.Down(id);
    // A touch that is turned down must change neither the serial nor the window of the touch under
    // way.
    if (action == SingleTouch::Action::None)
        return;
    s->fLastSerial = serial;
    s->fTouchWindow = w;
    s->Touched(action, w, x, y);
}

void WaylandSeat::TouchUp(void* data, wl_touch*, uint32 serial, uint32, int32 id) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    const SingleTouch::Action action = s->fTouch.Up(id);
    if (action == SingleTouch::Action::None)
        return;
    s->fLastSerial = serial;
    // An up event has no position, so no window is passed and the pointer stays where the last
    // motion left it. The release still goes to fTouchWindow.
    s->Touched(action, nullptr, 0, 0);
}

void WaylandSeat::TouchMotion(void* data, wl_touch*, uint32, int32 id, wl_fixed_t x, wl_fixed_t y) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    s->Touched(s->fTouch.Motion(id), s->fTouchWindow, x, y);
}

void WaylandSeat::TouchFrame(void*, wl_touch*) {}

// The compositor took the touches over (for a gesture of its own): released, no click.
void WaylandSeat::TouchCancel(void* data, wl_touch*) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    s->Touched(s->fTouch.Cancel(), nullptr, 0, 0);
}

void WaylandSeat::TouchShape(void*, wl_touch*, int32, wl_fixed_t, wl_fixed_t) {}

void WaylandSeat::TouchOrientation(void*, wl_touch*, int32, wl_fixed_t) {}

const wl_touch_listener WaylandSeat::kTouchListener = {
    TouchDown, TouchUp, TouchMotion, TouchFrame, TouchCancel, TouchShape, TouchOrientation,
};

void WaylandSeat::Touched(SingleTouch::Action action, WaylandWindow* w, wl_fixed_t x,
                          wl_fixed_t y) {
    if (action == SingleTouch::Action::None)
        return;
    WindowManagerModel& model = fContext.model;
    // The point is over the window it touched, whatever the pointer's surface is.
    const std::optional<NativeWindowId> over =
        fTouchWindow ? std::optional<NativeWindowId>(fTouchWindow->id) : std::nullopt;
    if (w) {
        // Touch points are relative to the surface, whose corner lies outside the border. For a
        // window at x 100 with a border of 5, a touch at 20 is at 100 - 5 + 20 = 115 on the
        // screen.
        if (const WindowManagerModel::Window* m = model.Find(w->id))
            model.PointerMoved(BPoint(float(m->x - m->Border()) + float(wl_fixed_to_double(x)),
                                      float(m->y - m->Border()) + float(wl_fixed_to_double(y))),
                               over);
    }
    // The move comes first, so that a press lands at the point touched and not where the pointer
    // was before.
    SingleTouch::Apply(action, model, over);
    // Cleared last, because the window's id was still needed above to say where the release
    // belongs.
    if (action == SingleTouch::Action::Release || action == SingleTouch::Action::Cancel)
        fTouchWindow = nullptr;
    fContext.Deliver();
}

std::optional<NativeWindowId> WaylandSeat::Over() const {
    // The result always holds a value: 0 when the pointer is on none of the windows. Touched
    // differs, passing an empty optional when it has no window.
    return fPointerWindow ? fPointerWindow->id : 0;
}

void WaylandSeat::PointerAt(WaylandWindow& w, wl_fixed_t sx, wl_fixed_t sy, bool entering) {
    WindowManagerModel& model = fContext.model;
    const WindowManagerModel::Window* m = model.Find(w.id);
    if (!m)
        return;
    // The size tests keep the divisions below from dividing by zero. With a buffer 1500 wide shown
    // 1000 wide, a point at 10.5 gives 15.75 and so device pixel 15.
    if (w.viewport && w.destinationWidth > 0 && w.destinationHeight > 0) {
        // The point, in the compositor's pixels, maps through the viewport onto the
        // buffer's device pixel under it, which belongs to the logical pixel that drew it.
        const int x = int(std::floor(wl_fixed_to_double(sx) * w.bufferWidth / w.destinationWidth));
        const int y =
            int(std::floor(wl_fixed_to_double(sy) * w.bufferHeight / w.destinationHeight));
        // Small moves can fall on the same device pixel and are dropped. Entering is reported
        // regardless, since pointerDevice may still hold the pixel of an earlier visit.
        if (!entering && w.pointerDevice == std::make_pair(x, y))
            return;
        w.pointerDevice = {x, y};
        // x and y count from the window's own corner; adding the start of its span makes them
        // device pixels of the screen.
        const WindowManagerModel::DeviceSpan span = model.OnScreen(*m);
        model.PointerMovedToDevicePixel(span.left + x, span.top + y, Over());
        fContext.Deliver();
        return;
    }
    const BPoint where(float(m->x - m->Border()) + float(wl_fixed_to_double(sx)),
                       float(m->y - m->Border()) + float(wl_fixed_to_double(sy)));
    // Compositors repeat the entering point as a motion; a move that goes nowhere is
    // none, as on the other displays.
    if (!entering && where == model.Pointer())
        return;
    model.PointerMoved(where, Over());
    fContext.Deliver();
}

void WaylandSeat::Button(uint32 button, bool pressed) {
    const uint32 bit = ButtonBit(button);
    if (!bit)
        return;
    if (pressed)
        fContext.model.ButtonPressed(bit, Over());
    else
        fContext.model.ButtonReleased(bit, Over());
    fContext.Deliver();
}

// The cursor.

void WaylandSeat::ShowCursor(uint32 serial) {
    if (!fPointerDevice || !fPointerWindow)
        return;
    const NativeWindowId id = fPointerWindow->id;
    auto asked = fPointerShapes.find(id);
    const DisplayPointerShape shape =
        asked != fPointerShapes.end() ? asked->second : DisplayPointerShape::Arrow;
    // The cursor is asked for at a whole scale, rounded up: a window at 1.25 gets 2, one at 1 gets
    // 1. The result is at least 1.
    const int scale = std::max(1, int(std::ceil(fContext.model.Scale(id).Value())));
    const WaylandCursors::Look& look = fCursors.Get(shape, scale);
    if (look.surface)
        wl_pointer_set_cursor(fPointerDevice, serial, look.surface, look.hotX, look.hotY);
}

void WaylandSeat::SetPointerShape(NativeWindowId id, DisplayPointerShape shape) {
    // Shapes are kept for windows the model knows, which lets WindowGone clear them again. A shape
    // set while the pointer is elsewhere is used at the next enter.
    if (!fContext.model.Find(id))
        return;
    fPointerShapes[id] = shape;
    if (fPointerWindow && fPointerWindow->id == id)
        ShowCursor(fPointerEnterSerial);
}

// Must be called while the window still exists: cancelling the touch goes through Touched, which
// reads the id of fTouchWindow.
void WaylandSeat::SurfaceGone(const WaylandWindow& w) {
    if (fPointerWindow == &w)
        fPointerWindow = nullptr;
    if (fTouchWindow == &w)
        Touched(fTouch.Cancel(), nullptr, 0, 0);
}

void WaylandSeat::WindowGone(NativeWindowId id) {
    fPointerShapes.erase(id);
    if (fKeyboardFocus == id)
        fKeyboardFocus = 0;
    // With their entries gone, these keys send no release to whichever window comes next, and a
    // repeat under way stops when Repeat does not find its key.
    std::erase_if(fKeysDown, [id](const auto& k) { return k.second.to == id; });
}

// The keyboard.

void WaylandSeat::Keymap(void* data, wl_keyboard*, uint32 format, int32 fd, uint32 size) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        // From version 7 of the seat on, the protocol demands a private mapping; a shared one may
        // fail.
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            // The text ends with a NUL that the size counts.
            std::string text(static_cast<const char*>(map), size);
            if (!text.empty() && text.back() == '\0')
                text.pop_back();
            munmap(map, size);
            s->fKeyboard.SetKeymapText(text);
        }
    }
    // The descriptor belongs to the receiver, so it is closed on each path, also for an unknown
    // format or a failed mapping.
    close(fd);
}

void WaylandSeat::KeyboardEnter(void* data, wl_keyboard*, uint32 serial, wl_surface* surface,
                                wl_array*) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    s->fLastSerial = serial;
    WaylandWindow* w = s->fContext.FindSurface(surface);
    // A surface that is none of the windows counts as decoration, and its owner gets the focus. A
    // null surface is neither, and ends as no focus at all.
    const bool onDecoration = !w && surface;
    s->KeyboardEntered(onDecoration ? s->fContext.DecorationOwner() : w, onDecoration);
}

void WaylandSeat::KeyboardLeave(void* data, wl_keyboard*, uint32, wl_surface*) {
    static_cast<WaylandSeat*>(data)->KeyboardLeft();
}

void WaylandSeat::Key(void* data, wl_keyboard*, uint32 serial, uint32, uint32 key, uint32 state) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    s->fLastSerial = serial;
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
        s->KeyPressed(key);
    else
        s->KeyReleased(key);
}

void WaylandSeat::Modifiers(void* data, wl_keyboard*, uint32, uint32 depressed, uint32 latched,
                            uint32 locked, uint32 group) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    s->fKeyboard.UpdateModifiers(depressed, latched, locked, group);
    s->fContext.model.SetModifiers(s->fKeyboard.Modifiers());
}

void WaylandSeat::RepeatInfo(void* data, wl_keyboard*, int32 rate, int32 delay) {
    WaylandSeat* s = static_cast<WaylandSeat*>(data);
    // Negative values count as 0, and at a rate of 0 KeyPressed starts no repeat.
    s->fRepeatRate = std::max(rate, 0);
    s->fRepeatDelay = std::max(delay, 0);
}

const wl_keyboard_listener WaylandSeat::kKeyboardListener = {
    Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo,
};

void WaylandSeat::SendKeyDown(uint32 key, const KeyDown& down) {
    DisplayEvent e;
    e.bytes = down.bytes;
    e.key = int32(key);
    e.latin = down.latin;
    fContext.model.KeyDown(e);
    fContext.Deliver();
}

void WaylandSeat::KeyPressed(uint32 key) {
    // wl_keyboard sends evdev codes; XKB's codes for the same keys are 8 higher.
    XkbKeyboard::Press press = fKeyboard.KeyPressed(key + 8);
    // Passed on before the key itself, so that the model handles the key with the modifiers as
    // they are after this press.
    fContext.model.SetModifiers(fKeyboard.Modifiers());
    // A key that yields no bytes is not recorded, so its release sends nothing either. It also
    // leaves a repeat under way running.
    if (press.bytes.empty())
        return;
    // The active window is noted so that Repeat can tell when it has changed. The bytes are kept
    // as well: repeats send what the press gave, even if the modifiers have changed since.
    const KeyDown down{fContext.model.Active(), press.bytes, press.latin};
    fKeysDown[key] = down;
    SendKeyDown(key, down);
    if (press.repeats && fRepeatRate > 0) {
        fRepeating = true;
        fRepeatKey = key;
        // The delay is in milliseconds and the clock in microseconds, so a delay of 400 puts the
        // first repeat 400,000 later. A newly pressed key takes the repeat over from the one
        // before.
        fNextRepeat = system_time() + bigtime_t(fRepeatDelay) * 1000;
    }
}

void WaylandSeat::KeyReleased(uint32 key) {
    // Letting go of another key does not stop the repeat.
    if (fRepeating && fRepeatKey == key)
        fRepeating = false;
    // Nothing is erased for a key that was never sent, or whose entry went with its window or with
    // the focus; the model then gets no release without a press.
    if (fKeysDown.erase(key) == 0)
        return;
    fContext.model.KeyUp(int32(key));
    fContext.Deliver();
}

void WaylandSeat::RepeatIfDue(bigtime_t now) {
    if (fRepeating && now >= fNextRepeat)
        Repeat(now);
}

void WaylandSeat::Repeat(bigtime_t now) {
    auto it = fKeysDown.find(fRepeatKey);
    // Once another window is active the repeat ends, or text begun in one window would run on in
    // the next.
    if (it == fKeysDown.end() || it->second.to != fContext.model.Active()) {
        fRepeating = false;
        return;
    }
    SendKeyDown(fRepeatKey, it->second);
    // Counted from now and not from the time it was due, so a late call sends one repeat and no
    // burst to catch up. A rate of 25 gives a step of 40,000 microseconds.
    fNextRepeat = now + 1'000'000 / fRepeatRate;
}

void WaylandSeat::KeyboardEntered(WaylandWindow* w, bool onDecoration) {
    // This is the window the compositor gave the keyboard to, kept even when the model makes
    // another one active.
    fKeyboardFocus = w ? w->id : 0;
    fKeyboardOnDecoration = onDecoration;
    // Wayland lets no client move the focus: a window the model refuses (one an
    // alert blocks) keeps it, and the model makes the alert active instead. The alert
    // then takes the keys, so it must be seen: it is to come back in front.
    const NativeWindowId instead = fContext.model.NativeFocus(fKeyboardFocus);
    const WindowManagerModel::Window* alert = fContext.model.Find(instead);
    // Set just when a window of the program gained the focus and the model answered with a modal
    // one; otherwise 0, which also withdraws an earlier request.
    fAlertToFront = w && alert && alert->IsModal() ? instead : 0;
    fContext.Deliver();
}

void WaylandSeat::KeyboardLeft() {
    fRepeating = false;
    // The compositor sends no releases here for keys still held when the focus goes, so each key
    // that was sent down gets its release now.
    for (auto& [key, down] : fKeysDown)
        fContext.model.KeyUp(int32(key));
    fKeysDown.clear();
    fKeyboardFocus = 0;
    fKeyboardOnDecoration = false;
    // This follows the releases, as it may change the active window, and they belong to the one
    // that had the keys.
    fContext.model.NativeFocus(0);
    fContext.Deliver();
}

// A window that gained the focus was already passed on by KeyboardEntered, so just the lack of one
// needs action. The focus is also 0 between a leave and the enter after it; a call at that point
// would deactivate windows although the focus is merely moving.
void WaylandSeat::FollowKeyboardFocus() {
    if (!fKeyboardFocus)
        fContext.model.DeactivateAll();
}
