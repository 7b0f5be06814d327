/*
 * Keeps the state of a display's windows (stacking, focus, hover, button capture, scale and place)
 * and turns native input and toolkit requests into DisplayEvents. The windows stand in one vector
 * from bottom to top, grouped by layer, and are looked up by id, with 0 meaning none. Adding,
 * raising or removing a window shifts the elements, so a pointer from Find must be fetched again
 * afterwards. State changes come first and events are merely queued in fOutbox with the window's
 * sink; they reach the toolkit when DeliverEvents runs.
 */
#include "toolkit/display/WindowManagerModel.h"

#include "toolkit/kernel/SystemTime.h"

#include <algorithm>
#include <cmath>

void WindowManagerModel::DeliverEvents() {
    // The loop runs over a local box, so events that a sink causes to be queued go into fOutbox
    // without disturbing it.
    Outbox out = TakeEvents();
    Deliver(out);
}

void WindowManagerModel::Deliver(Outbox& out) {
    // A sink may post requests that remove the window; each pair holds its own sink.
    for (auto& [sink, event] : out)
        (*sink)(event);
    out.clear();
}

WindowManagerModel::Window& WindowManagerModel::Add(NativeWindowId id,
                                                    const DisplayWindowSpec& windowSpec,
                                                    DisplayEventSink sink) {
    Window w;
    w.id = id;
    w.windowSpec = windowSpec;
    w.x = int(std::lround(windowSpec.frame.left));
    w.y = int(std::lround(windowSpec.frame.top));
    // The frame's edges are inclusive: left 10 and right 109 give a width of 100. The difference
    // is rounded, not each edge, so the size does not depend on where a fractional frame stands.
    w.width = std::max(0, int(std::lround(windowSpec.frame.right - windowSpec.frame.left)) + 1);
    w.height = std::max(0, int(std::lround(windowSpec.frame.bottom - windowSpec.frame.top)) + 1);
    w.sink = std::make_shared<DisplayEventSink>(std::move(sink));
    w.askedX = w.x;
    w.askedY = w.y;
    w.scale = fDefaultScale;
    // A window that follows another takes its scale as it is, even if it then overhangs the work
    // area; otherwise it would differ in scale from the window it belongs to. One without a leader
    // is fitted, unless it is a pop-up.
    if (const Window* followed = Find(ScaleLeaderOf(w)))
        w.scale = followed->scale;
    else if (!w.IsFloating())
        Fit(w);
    fWindows.push_back(std::move(w));
    Restack();
    // Restack may have moved the new element, so it is looked up again. The id must not be 0,
    // which Find answers with null, and the reference holds until the list next changes.
    return *Find(id);
}

void WindowManagerModel::Remove(NativeWindowId id) {
    Window* w = Find(id);
    if (!w)
        return;
    const bool wasActive = fActive == id;
    // Nothing is queued for a window that is going away. This clears fActive, which is why
    // wasActive was read before.
    Withdraw(*w, false);
    // Keys still held are forgotten along with the window, and so is its last click, so that a
    // later window with the same id inherits neither a key release nor half a double click.
    for (auto it = fKeysDown.begin(); it != fKeysDown.end();)
        it = it->second.first == id ? fKeysDown.erase(it) : std::next(it);
    if (fLastClickWindow == id)
        fLastClickWindow = 0;
    fWindows.erase(std::find_if(fWindows.begin(), fWindows.end(),
                                [id](const Window& x) { return x.id == id; }));
    // Runs after the erase, so the focus cannot go back to the removed window.
    if (wasActive)
        PassFocus();
}

bool WindowManagerModel::Show(NativeWindowId id) {
    Window* w = Find(id);
    if (!w || w->shown)
        return false;
    // Set before anything else, since CanActivate below refuses a hidden window and a modal one
    // blocks the others as soon as it is shown.
    w->shown = true;
    if (w->IsModal())
        PlaceAlert(*w);
    Raise(id);
    w = Find(id);
    // The toolkit learns where the window had to go to fit the screen.
    if (w->movedToFit) {
        w->movedToFit = false;
        Send(*w, DisplayEvent::Type::Moved);
    }
    if (CanActivate(*w))
        SetActive(id);
    return true;
}

bool WindowManagerModel::Hide(NativeWindowId id) {
    Window* w = Find(id);
    if (!w || !w->shown)
        return false;
    // Withdraw clears fActive, so the answer is kept first; and shown must be false before
    // PassFocus searches, or this window could be chosen again. Once the last alert is hidden, the
    // windows it blocked are candidates too.
    const bool wasActive = fActive == id;
    Withdraw(*w, true);
    w->shown = false;
    if (wasActive)
        PassFocus();
    return true;
}

void WindowManagerModel::SetTitle(NativeWindowId id, const std::string& title) {
    if (Window* w = Find(id))
        w->windowSpec.title = title;
}

void WindowManagerModel::Move(NativeWindowId id, int x, int y) {
    if (Window* w = Find(id)) {
        // The asked position is recorded as well, because SetFrame fits the window again starting
        // from there. No event is queued, unlike in MovedByManager.
        w->x = w->askedX = x;
        w->y = w->askedY = y;
    }
}

void WindowManagerModel::Resize(NativeWindowId id, int width, int height) {
    if (Window* w = Find(id)) {
        w->width = std::max(width, 0);
        w->height = std::max(height, 0);
    }
}

bool WindowManagerModel::Activate(NativeWindowId id) {
    Window* w = Find(id);
    if (!w || !CanActivate(*w))
        return false;
    Raise(id);
    SetActive(id);
    return true;
}

void WindowManagerModel::Raise(NativeWindowId id) {
    // The window goes to the very top and the stable sort then brings it back to the top of its
    // own layer. With A, B and an alert from bottom to top, raising A gives B, alert, A and then
    // B, A, alert.
    MoveToTop(id);
    Restack();
}

void WindowManagerModel::MovedByManager(NativeWindowId id, int x, int y) {
    Window* w = Find(id);
    // A report that matches what the model already holds queues nothing, so the echo of a move
    // made through Move stays silent.
    if (!w || (w->x == x && w->y == y))
        return;
    w->x = x;
    w->y = y;
    Send(*w, DisplayEvent::Type::Moved);
}

void WindowManagerModel::ResizedByManager(NativeWindowId id, int width, int height) {
    Window* w = Find(id);
    if (!w || (w->width == width && w->height == height))
        return;
    w->width = std::max(width, 0);
    w->height = std::max(height, 0);
    Send(*w, DisplayEvent::Type::Resized);
}

void WindowManagerModel::RequestClose(NativeWindowId id) {
    const Window* w = Find(id);
    if (w && TakesInput(*w))
        Send(*w, DisplayEvent::Type::CloseRequested);
}

// Takes in a focus change made by the window system. The result names the window that holds the
// focus in place of this one, or 0 when this one was accepted, is unknown or has no replacement. A
// pop-up leaves the focus where it was.
NativeWindowId WindowManagerModel::NativeFocus(NativeWindowId id) {
    const Window* w = Find(id);
    if (!w) {
        SetActive(0);
        return 0;
    }
    if (w->IsFloating())
        return fActive;
    if (!TakesInput(*w)) {
        // The window manager activated a window an alert blocks, and has likely raised
        // it over the alert. The alert takes the keys, so it goes in front again: the one
        // that stands over this window, else the topmost.
        const Window* modal = nullptr;
        for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it)
            if (it->shown && it->IsModal() && (!modal || OwnerOf(*it) == id)) {
                modal = &*it;
                if (OwnerOf(*it) == id)
                    break;
            }
        if (!modal)
            return 0;
        // Raise reorders the vector and leaves modal pointing at another element, so the id is
        // copied out first.
        const NativeWindowId alert = modal->id;
        Raise(alert);
        SetActive(alert);
        return alert;
    }
    SetActive(id);
    return 0;
}

void WindowManagerModel::DeactivateAll() {
    SetActive(0);
}

void WindowManagerModel::PointerMoved(BPoint where, std::optional<NativeWindowId> over) {
    fPointerDevice.reset();
    fPointer = where;
    UpdateHover(over);
    // While a button holds the capture, moves go to the captured window even when the pointer is
    // outside it, so a drag can leave the window and come back.
    if (const Window* w = Find(fCapture ? fCapture : fHover))
        Send(*w, DisplayEvent::Type::MouseMoved);
}

void WindowManagerModel::PointerMovedToDevicePixel(int x, int y,
                                                   std::optional<NativeWindowId> over) {
    const double s = fDefaultScale.Value();
    // The logical position may be fractional: device pixel 3 at scale 2 becomes 1.5. The whole
    // device pixel is kept beside it for exact hit tests, and both must be set before UpdateHover,
    // as Covers uses the pair only for a point equal to fPointer.
    fPointer = BPoint(float(x / s), float(y / s));
    fPointerDevice = std::make_pair(x, y);
    UpdateHover(over);
    if (const Window* w = Find(fCapture ? fCapture : fHover))
        Send(*w, DisplayEvent::Type::MouseMoved);
}

void WindowManagerModel::PointerLeft() {
    // During a capture the hover stays as it is; ButtonReleased works it out anew once the last
    // button is up.
    if (!fCapture)
        SetHover(0);
}

void WindowManagerModel::PointerLeft(BPoint where) {
    fPointerDevice.reset();
    fPointer = where;
    PointerLeft();
}

void WindowManagerModel::ButtonPressed(uint32 button, std::optional<NativeWindowId> over,
                                       int32 clicks) {
    // Read before the button is added. The first button captures the window under it and further
    // ones go to the same window. If the first hits no window, nothing is captured, and a second
    // button pressed meanwhile does not start a capture either.
    const bool first = fButtons == 0;
    fButtons |= button;
    // Brought up to date before the target is chosen, so a press that no move preceded still finds
    // the right window.
    UpdateHover(over);
    Window* w = Find(fCapture ? fCapture : fHover);
    if (!w)
        return;
    if (first)
        fCapture = w->id;
    const NativeWindowId id = w->id;
    // Click to focus, as window managers do; a pop-up is never under the pointer.
    if (CanActivate(*w) && fActive != id) {
        Raise(id);
        SetActive(id);
        w = Find(id);
    }
    DisplayEvent e = MakeEvent(DisplayEvent::Type::MouseDown, *w);
    const BPoint d = fPointer - fLastClickWhere;
    // Each press is compared with the one just before it, not with the first of the series: same
    // window, same set of held buttons, less than the double-click time apart, and at most the
    // allowed distance on either axis. A third press in time thus counts 3. A positive count from
    // the caller overrides this reckoning.
    const bool again = fLastClickWindow == id && fLastClickButtons == fButtons &&
                       e.when - fLastClickWhen < fDoubleClickTime &&
                       std::abs(d.x) <= float(fDoubleClickDistance) &&
                       std::abs(d.y) <= float(fDoubleClickDistance);
    fClicks = clicks > 0 ? clicks : again ? fClicks + 1 : 1;
    fLastClickWindow = id;
    fLastClickButtons = fButtons;
    fLastClickWhere = fPointer;
    fLastClickWhen = e.when;
    e.clicks = fClicks;
    Send(*w, e);
}

void WindowManagerModel::ButtonReleased(uint32 button, std::optional<NativeWindowId> over,
                                        bool cancelled) {
    // A release whose press was never seen, or which was already reported, is dropped.
    if ((fButtons & button) == 0)
        return;
    // Cleared before the event is made, so a MouseUp lists the buttons that are still held.
    fButtons &= ~button;
    if (const Window* w = Find(fCapture ? fCapture : fHover)) {
        DisplayEvent e = MakeEvent(DisplayEvent::Type::MouseUp, *w);
        e.cancelled = cancelled;
        Send(*w, e);
    }
    // The capture lasts until the last button is up. The hover is worked out after the MouseUp is
    // queued, so a window the drag has left gets its MouseUp first and its MouseExited second.
    if (fButtons == 0) {
        fCapture = 0;
        UpdateHover(over);
    }
}

void WindowManagerModel::Wheel(float dx, float dy, std::optional<NativeWindowId> over) {
    UpdateHover(over);
    if (const Window* w = Find(fCapture ? fCapture : fHover)) {
        DisplayEvent e = MakeEvent(DisplayEvent::Type::MouseWheel, *w);
        e.wheelX = dx;
        e.wheelY = dy;
        Send(*w, e);
    }
}

void WindowManagerModel::KeyDown(DisplayEvent key) {
    const Window* target = Find(fActive);
    if (!target || !TakesInput(*target))
        return;
    DisplayEvent e = KeyEvent(DisplayEvent::Type::KeyDown, *target, std::move(key));
    // Remembered by key code so that the release goes to the window that got the press, even if
    // the focus moves in between. A repeated press overwrites the entry, and a code of 0 is not
    // stored, so KeyUp finds nothing for it.
    if (e.key != 0)
        fKeysDown[e.key] = {target->id, e};
    Send(*target, e);
}

void WindowManagerModel::KeyUp(int32 keyCode) {
    auto it = fKeysDown.find(keyCode);
    if (it == fKeysDown.end())
        return;
    auto [to, down] = std::move(it->second);
    fKeysDown.erase(it);
    const Window* w = Find(to);
    if (!w || !TakesInput(*w))
        return;
    // The stored press carries the modifiers of its own time. KeyEvent adds the current ones to
    // what it is given, so without this a modifier let go since then would still show in the
    // release.
    down.modifiers = 0;
    DisplayEvent e = KeyEvent(DisplayEvent::Type::KeyUp, *w, std::move(down));
    Send(*w, e);
}

// Queues a press and its release together for a key whose release is not reported separately.
// Nothing enters fKeysDown, so a later KeyUp with the same code does not repeat the release.
void WindowManagerModel::KeyStroke(DisplayEvent key) {
    const Window* target = Find(fActive);
    if (!target || !TakesInput(*target))
        return;
    DisplayEvent e = KeyEvent(DisplayEvent::Type::KeyDown, *target, std::move(key));
    Send(*target, e);
    e.type = DisplayEvent::Type::KeyUp;
    e.when = system_time();
    Send(*target, e);
}

void WindowManagerModel::TextInput(DisplayEvent text) {
    TextInput(fActive, std::move(text));
}

void WindowManagerModel::TextInput(NativeWindowId id, DisplayEvent text) {
    const Window* target = Find(id);
    // An empty preedit ends a composition. It gets through even to a window that an alert has
    // blocked in the meantime, or the unfinished text would stay there.
    const bool ending = text.type == DisplayEvent::Type::TextPreedit && text.bytes.empty();
    if (!target || (!ending && !TakesInput(*target)))
        return;
    Send(*target, KeyEvent(text.type, *target, std::move(text)));
}

void WindowManagerModel::SetScale(NativeWindowId id, PixelScale scale) {
    Window* w = Find(id);
    if (!w || w->scale == scale)
        return;
    // Alerts and pop-ups that name this window as their parent follow, and then those that name
    // them in turn, while titled windows keep their own scale. An alert without a parent took its
    // scale from the front window when it was added and is not visited here. Hidden windows change
    // without an event.
    w->scale = scale;
    if (w->shown)
        Send(*w, DisplayEvent::Type::Resized);
    // The scale is set before the dependents are visited, so even parents that name each
    // other (a native id used again) end the walk.
    for (const Window& other : fWindows)
        if (other.windowSpec.parent == id && other.windowSpec.kind != DisplayWindowKind::Titled)
            SetScale(other.id, scale);
}

PixelScale WindowManagerModel::Scale(NativeWindowId id) const {
    const Window* w = Find(id);
    return w ? w->scale : fDefaultScale;
}

WindowManagerModel::Window* WindowManagerModel::Find(NativeWindowId id) {
    // With 0 answered by null, callers can pass an unset focus, hover or leader without checking
    // it first.
    if (id == 0)
        return nullptr;
    for (Window& w : fWindows)
        if (w.id == id)
            return &w;
    return nullptr;
}

const WindowManagerModel::Window* WindowManagerModel::Find(NativeWindowId id) const {
    return const_cast<WindowManagerModel*>(this)->Find(id);
}

WindowManagerModel::DeviceSpan WindowManagerModel::OnScreen(const Window& w) const {
    // Placed on the screen's device pixels, `scale` device pixels per logical pixel of
    // its own; the border is a line of its look.
    const int b = w.Border() * w.scale.Whole();
    // The position counts in the screen's scale and the size in the window's own; right and bottom
    // are exclusive. With a screen at scale 2, a borderless window at x 10, 100 wide and at scale
    // 1, covers device columns 20 up to 120.
    const int left = fDefaultScale.ToDevice(w.x), top = fDefaultScale.ToDevice(w.y);
    return {left - b, top - b, left + w.scale.ToDevice(w.width) + b,
            top + w.scale.ToDevice(w.height) + b};
}

bool WindowManagerModel::Covers(const Window& w, BPoint where) const {
    // The pointer's device pixel, when the display gave it, against the window's device
    // pixels; else a position in the window's own logical pixels from its origin, as the
    // toolkit reckons a window's points on the screen.
    if (!fPointerDevice || where != fPointer)
        return w.Covers(where);
    const DeviceSpan span = OnScreen(w);
    const auto [x, y] = *fPointerDevice;
    return x >= span.left && x < span.right && y >= span.top && y < span.bottom;
}

PixelScale WindowManagerModel::FittingScale(int width, int height, PixelScale wanted,
                                            FrameExtents frame) const {
    if (!fWorkArea.IsValid() || width <= 0 || height <= 0)
        return wanted;
    // The work area's device pixels less the frame's; the largest scale, down to 1, at
    // which the window's own fit in them.
    const PixelScale s0 = fDefaultScale;
    // The work area's edges are inclusive, hence the added 1. A frame larger than the area makes
    // the room negative, which ends in scale 1 below.
    const int roomX = s0.ToDevice(int(std::lround(fWorkArea.right)) + 1) -
                      s0.ToDevice(int(std::lround(fWorkArea.left))) - frame.left - frame.right;
    const int roomY = s0.ToDevice(int(std::lround(fWorkArea.bottom)) + 1) -
                      s0.ToDevice(int(std::lround(fWorkArea.top))) - frame.top - frame.bottom;
    auto fits = [&](PixelScale s) {
        return s.ToDevice(width) <= roomX && s.ToDevice(height) <= roomY;
    };
    if (fits(wanted))
        return wanted;
    // Starts just above the quotient, because ToDevice rounds, and steps down to the first scale
    // that fits. A width of 800 in a room of 1000 starts one unit above 1.25. The product is taken
    // in 64 bits so it cannot overflow an int. A window too large even at scale 1 gets 1 and
    // overhangs.
    int units =
        std::min({wanted.Units(), int(int64_t(roomX) * PixelScale::kUnitsPerPixel / width) + 1,
                  int(int64_t(roomY) * PixelScale::kUnitsPerPixel / height) + 1});
    while (units > PixelScale::kUnitsPerPixel && !fits(PixelScale::FromUnits(units)))
        --units;
    return PixelScale::FromUnits(std::max(units, PixelScale::kUnitsPerPixel));
}

void WindowManagerModel::Fit(Window& w) const {
    if (!fWorkArea.IsValid() || w.width <= 0 || w.height <= 0)
        return;
    // The scale comes before the position, as KeepOnWorkArea needs the final size in device
    // pixels. On entry the window's scale is the one wanted.
    w.scale = FittingScale(w.width, w.height, w.scale, w.frame);
    const int oldX = w.x, oldY = w.y;
    KeepOnWorkArea(w);
    w.movedToFit = w.x != oldX || w.y != oldY;
}

void WindowManagerModel::KeepOnWorkArea(Window& w) const {
    if (!fWorkArea.IsValid())
        return;
    const PixelScale s0 = fDefaultScale;
    const int areaLeft = s0.ToDevice(int(std::lround(fWorkArea.left)));
    const int areaTop = s0.ToDevice(int(std::lround(fWorkArea.top)));
    const int areaRight = s0.ToDevice(int(std::lround(fWorkArea.right)) + 1);
    const int areaBottom = s0.ToDevice(int(std::lround(fWorkArea.bottom)) + 1);
    // Its whole frame, the window manager's included, on the work area, or as much as
    // can be from the top left.
    const FrameExtents& f = w.frame;
    const int mostX = s0.ToLogical(areaRight - f.right - w.scale.ToDevice(w.width));
    const int mostY = s0.ToLogical(areaBottom - f.bottom - w.scale.ToDevice(w.height));
    // The first logical pixel that starts at or after the given device edge. At scale 2, with the
    // area at 0 and a left frame of 5, it is 2 + 1 = 3, which starts at device pixel 6; rounding
    // down to 2 would put the frame outside by one.
    const int leastX = s0.ToLogical(areaLeft + f.left - 1) + 1;
    const int leastY = s0.ToLogical(areaTop + f.top - 1) + 1;
    // The lower bound is applied last, so when the window is too large and mostX lies left of
    // leastX, its top left corner wins.
    w.x = std::max(std::min(w.x, mostX), leastX);
    w.y = std::max(std::min(w.y, mostY), leastY);
}

void WindowManagerModel::PlaceAlert(Window& w) const {
    const Window* owner = Find(OwnerOf(w));
    if (!owner)
        return;
    // Centred on the owner's device pixels, which is where the eye sees it whatever the
    // scales of the two: the screen's logical pixel whose device edge lies nearest to the
    // centred edge (`twice` that edge, so that halves count), the left one of two as near.
    const PixelScale s0 = fDefaultScale;
    // For an owner on device columns 100 to 500 and an alert 201 wide, twice is 399. At screen
    // scale 2 the search starts at 99, which is device 198 and off by 3 when doubled; 100 is
    // device 200 and off by 1, so 100 is taken.
    auto nearest = [s0](int twice) {
        int x = s0.ToLogical(twice >> 1);
        if (std::abs(2 * s0.ToDevice(x + 1) - twice) < std::abs(2 * s0.ToDevice(x) - twice))
            ++x;
        return x;
    };
    const DeviceSpan span = OnScreen(*owner);
    const int oldX = w.x, oldY = w.y;
    w.x = nearest(span.left + span.right - w.scale.ToDevice(w.width));
    w.y = nearest(span.top + span.bottom - w.scale.ToDevice(w.height));
    KeepOnWorkArea(w);
    // Keeps a move that Fit noted earlier, so Show still reports it.
    w.movedToFit = w.movedToFit || w.x != oldX || w.y != oldY;
}

// Records the window manager's frame and, if asked to, places the window again with it. The result
// tells whether its position or scale changed; it is false when the frame was merely recorded.
bool WindowManagerModel::SetFrame(NativeWindowId id, FrameExtents frame, bool place) {
    Window* w = Find(id);
    if (!w)
        return false;
    w->frame = {std::max(frame.left, 0), std::max(frame.right, 0), std::max(frame.top, 0),
                std::max(frame.bottom, 0)};
    if (!place || w->IsFloating())
        return false;
    if (Find(ScaleLeaderOf(*w))) {
        // It keeps the scale of the window it belongs to; an alert already shown stands
        // again over its owner where its frame lies on the work area.
        if (!w->shown || !w->IsModal())
            return false;
        const int oldX = w->x, oldY = w->y;
        PlaceAlert(*w);
        w->movedToFit = false;
        if (w->x == oldX && w->y == oldY)
            return false;
        Send(*w, DisplayEvent::Type::Moved);
        return true;
    }
    // Fitted again as when it was added. A shown window has been told where it is; one
    // not yet shown learns on Show where it went from where it asked to be.
    const PixelScale oldScale = w->scale;
    const int oldX = w->x, oldY = w->y;
    // Starts from the asked position rather than the present one, so that repeated frame changes
    // do not push the window further each time.
    w->x = w->askedX;
    w->y = w->askedY;
    w->movedToFit = false;
    w->scale = fDefaultScale;
    Fit(*w);
    const PixelScale fitted = w->scale;
    // SetScale returns at once when the scale is already equal, so the old one is put back first.
    // Otherwise no Resized event would be queued and the alerts and pop-ups that follow this
    // window would keep the old scale.
    w->scale = oldScale;
    SetScale(id, fitted);
    if (w->shown) {
        w->movedToFit = false;
        if (w->x != oldX || w->y != oldY)
            Send(*w, DisplayEvent::Type::Moved);
    }
    return fitted != oldScale || w->x != oldX || w->y != oldY;
}

// The parent's id is returned without checking that it exists; callers pass it to Find. An alert
// whose parent is missing therefore follows no scale, although OwnerOf still gives it the front
// window to be centred on.
NativeWindowId WindowManagerModel::ScaleLeaderOf(const Window& w) const {
    NativeWindowId leader =
        w.windowSpec.kind == DisplayWindowKind::Titled ? 0 : w.windowSpec.parent;
    if (leader == 0 && w.IsModal())
        leader = FrontWindow();
    return leader;
}

const WindowManagerModel::Window* WindowManagerModel::TopmostAt(BPoint where) const {
    for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it)
        if (it->Visible() && Covers(*it, where))
            return &*it;
    return nullptr;
}

// Searches from the top down and looks through pop-ups, so the pointer reaches the window beneath
// them.
const WindowManagerModel::Window* WindowManagerModel::PointerWindowAt(BPoint where) const {
    for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it)
        if (!it->IsFloating() && it->Visible() && Covers(*it, where))
            return &*it;
    return nullptr;
}

bool WindowManagerModel::ModalShown() const {
    return std::any_of(fWindows.begin(), fWindows.end(),
                       [](const Window& w) { return w.shown && w.IsModal(); });
}

// One shown alert blocks all titled windows, whoever owns it. Several shown alerts all take input,
// and a pop-up does so only if its parent is a shown alert. With no alert up the answer is true
// even for a hidden window, so CanActivate tests that itself.
bool WindowManagerModel::TakesInput(const Window& w) const {
    if (!ModalShown())
        return true;
    if (w.IsModal())
        return w.shown;
    if (w.IsFloating()) {
        const Window* parent = Find(w.windowSpec.parent);
        return parent && parent->shown && parent->IsModal();
    }
    return false;
}

bool WindowManagerModel::CanActivate(const Window& w) const {
    return w.shown && !w.IsFloating() && TakesInput(w);
}

std::string WindowManagerModel::NativeTitle(const Window& w) const {
    return w.windowSpec.title.empty() ? fApplicationName : w.windowSpec.title;
}

NativeWindowId WindowManagerModel::OwnerOf(const Window& w) const {
    if (w.windowSpec.parent != 0 && Find(w.windowSpec.parent))
        return w.windowSpec.parent;
    return w.IsModal() ? FrontWindow() : 0;
}

NativeWindowId WindowManagerModel::FrontWindow() const {
    for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it)
        if (it->shown && it->windowSpec.kind == DisplayWindowKind::Titled)
            return it->id;
    return 0;
}

BPoint WindowManagerModel::PointerInWindow(const Window& w) const {
    if (!fPointerDevice)
        return BPoint(fPointer.x - float(w.x), fPointer.y - float(w.y));
    // The window's frame is shown from device pixel ToDevice(x) of the screen on, at the
    // screen's scale, and each of its device pixels belongs to the logical pixel that drew
    // it, at the window's own. At a fractional scale that is not the pointer's logical
    // position less the window's origin, as device pixels are whole.
    const PixelScale s = w.scale;
    const DeviceSpan span = OnScreen(w);
    // The span begins at the border, so the border is taken off to count from the content. With a
    // screen at scale 2, a borderless window at x 10 and scale 1, device pixel 25 gives 25 - 20 =
    // 5, where plain logical subtraction would give 2.5.
    const int b = w.Border() * s.Whole();
    return BPoint(float(s.ToLogical(fPointerDevice->first - span.left - b)),
                  float(s.ToLogical(fPointerDevice->second - span.top - b)));
}

DisplayEvent WindowManagerModel::MakeEvent(DisplayEvent::Type type, const Window& w) const {
    DisplayEvent e;
    e.type = type;
    e.screenWhere = fPointer;
    e.where = PointerInWindow(w);
    e.buttons = fButtons;
    e.modifiers = fModifiers;
    e.frame = w.Frame();
    e.when = system_time();
    return e;
}

DisplayEvent WindowManagerModel::KeyEvent(DisplayEvent::Type type, const Window& w,
                                          DisplayEvent key) const {
    // The key's own fields (bytes, codes, its characters) ride along as they came.
    const DisplayEvent made = MakeEvent(type, w);
    key.type = made.type;
    key.where = made.where;
    key.screenWhere = made.screenWhere;
    key.buttons = made.buttons;
    key.modifiers |= made.modifiers;
    key.frame = made.frame;
    key.when = made.when;
    return key;
}

void WindowManagerModel::Send(const Window& w, DisplayEvent e) {
    // The sink is shared with the queued event, so it outlives the window if that is removed
    // before delivery.
    fOutbox.emplace_back(w.sink, std::move(e));
}

void WindowManagerModel::Send(const Window& w, DisplayEvent::Type type) {
    Send(w, MakeEvent(type, w));
}

void WindowManagerModel::Restack() {
    // The sort must be stable: within a layer the present order is the stacking order.
    std::stable_sort(fWindows.begin(), fWindows.end(), [](const Window& a, const Window& b) {
        return display_shared::StackingLayer(a.windowSpec.kind) <
               display_shared::StackingLayer(b.windowSpec.kind);
    });
}

void WindowManagerModel::MoveToTop(NativeWindowId id) {
    auto it = std::find_if(fWindows.begin(), fWindows.end(),
                           [id](const Window& w) { return w.id == id; });
    if (it == fWindows.end())
        return;
    Window moved = std::move(*it);
    fWindows.erase(it);
    fWindows.push_back(std::move(moved));
}

void WindowManagerModel::SetActive(NativeWindowId id) {
    if (id == fActive)
        return;
    const NativeWindowId old = fActive;
    // Changed before the events are made, and the old window's Deactivated goes ahead of the new
    // one's Activated. Whether the window may be active is for the caller to check; 0 deactivates
    // without a successor.
    fActive = id;
    if (const Window* w = Find(old))
        Send(*w, DisplayEvent::Type::Deactivated);
    if (const Window* w = Find(id))
        Send(*w, DisplayEvent::Type::Activated);
}

void WindowManagerModel::SetHover(NativeWindowId id) {
    if (id == fHover)
        return;
    const NativeWindowId old = fHover;
    fHover = id;
    if (const Window* w = Find(old))
        Send(*w, DisplayEvent::Type::MouseExited);
    if (const Window* w = Find(id))
        Send(*w, DisplayEvent::Type::MouseEntered);
}

void WindowManagerModel::PassFocus() {
    // From the top down, so a shown alert gets the focus before the windows it blocks.
    for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
        if (CanActivate(*it)) {
            SetActive(it->id);
            return;
        }
    }
    SetActive(0);
}

void WindowManagerModel::Withdraw(Window& w, bool tellIt) {
    if (fHover == w.id) {
        if (tellIt)
            Send(w, DisplayEvent::Type::MouseExited);
        fHover = 0;
    }
    // The held buttons stay in fButtons, so no new capture can start until they are all released.
    if (fCapture == w.id)
        fCapture = 0;
    if (fActive == w.id) {
        if (tellIt)
            Send(w, DisplayEvent::Type::Deactivated);
        fActive = 0;
    }
}

// Finds the window that pointer input belongs to, from the one the display reports or else by
// position. A reported window counts only if it is visible and covers the pointer. A blocked
// window gives 0, so it gets neither hover nor clicks.
NativeWindowId WindowManagerModel::OwnerAt(std::optional<NativeWindowId> over) const {
    const Window* under = nullptr;
    if (over) {
        under = Find(*over);
        // A server that still sends events to a pop-up (no input shape) is overruled:
        // the pointer is over what lies beneath it.
        if (under && under->IsFloating())
            under = PointerWindowAt(fPointer);
        else if (under && !(under->Visible() && Covers(*under, fPointer)))
            under = nullptr;
    } else {
        under = PointerWindowAt(fPointer);
    }
    return under && TakesInput(*under) ? under->id : 0;
}

void WindowManagerModel::UpdateHover(std::optional<NativeWindowId> over) {
    // Frozen while a button holds the capture, so a drag across other windows queues no enter or
    // exit events.
    if (fCapture)
        return;
    SetHover(OwnerAt(over));
}
