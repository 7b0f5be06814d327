/*
 * Keeps a virtual screen in memory: a WindowManagerModel applies the window and input rules, and
 * maps beside it hold each window's last frame, text input state, pointer shape and present tally.
 * Most requests and all injected input become closures queued for the display thread, which runs
 * them under one lock and delivers the events they caused once the lock is released. Calls whose
 * effect the caller must see at once, such as creating a window or setting the clipboard, take the
 * lock on the calling thread instead. Readers lock and copy, so they show only work that has
 * already run.
 */
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/display/DisplayShared.h"
#include "toolkit/display/SingleTouch.h"
#include "toolkit/display/WindowManagerModel.h"
#include "toolkit/kernel/SystemTime.h"

#include "toolkit/display/DisplayLook.h"
#include "toolkit/display/DisplayServer.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/support/InterfaceDefs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

// Shared between the display thread and the callers' threads. Queued closures hold it by raw
// pointer, so it must outlive the thread that runs them.
struct HeadlessDisplay::State {
    int screenWidth, screenHeight;
    PixelScale scale; // the screen's, fixed for the display's life, so read without the lock
    // Starts at 1, which leaves 0 to mean no window, as in WindowAtPoint. It is atomic because
    // CreateWindow takes an id before it takes the lock.
    std::atomic<NativeWindowId> nextId{1};

    mutable std::mutex lock; // guards everything below
    WindowManagerModel model;
    std::map<NativeWindowId, DisplayFrame> frames; // the last frame of each window
    std::map<NativeWindowId, DisplayTextInput> textInputs;
    // The presence of an entry is what switches counting on: CountPresents makes it, PresentFrame
    // looks for it and DestroyWindow erases it.
    std::map<NativeWindowId, HeadlessPresentTally> tallies; // of the windows being counted
    // The count rises with each request, also when the shape asked for is the one already set, so
    // repeated requests can be noticed.
    struct PointerRequests {
        DisplayPointerShape shape = DisplayPointerShape::Arrow;
        int count = 0;
    };
    std::map<NativeWindowId, PointerRequests> pointerShapes;
    std::string clipboard;
    std::string primary;
    SingleTouch touch;
    // Copied out under the lock and called without it; see RequestQuit.
    std::function<void()> quitHandler;

    // Nothing to read from: the thread only carries out requests.
    DisplayServer server;

    // A BRect includes its last pixel, so the edges are one less than the size: a screen of 1024 x
    // 768 has the work area (0, 0, 1023, 767). The model is set up without the lock, which is fine
    // only because the server is started after it.
    State(int w, int h, PixelScale n) : screenWidth(w), screenHeight(h), scale(n) {
        model.SetDefaultScale(n);
        model.SetWorkArea(BRect(0, 0, float(w - 1), float(h - 1)));
        server.Start([this] {
            std::vector<pollfd> none;
            for (;;) {
                server.RunPending();
                if (server.StopWanted())
                    return;
                bool woken = false;
                server.Wait(none, 0, &woken);
            }
        });
    }

    // The stop comes in the destructor's body, while all members still exist, because the thread's
    // loop and the queued closures use them.
    ~State() { server.Stop(); }

    // Adds one presented frame to the tally, measuring it in two ways: by the damage it names and
    // by the pixels that really differ. If the damage is one 10 x 10 rectangle with 30 differing
    // pixels, and 5 more differ outside it, sentPixels grows by 100, the new Sent entry has 30
    // changed and changedPixels grows by 35.
    static void Tally(HeadlessPresentTally& tally, const DisplayFrame& before,
                      const DisplayFrame& after) {
        ++tally.frames;
        // False for a window's first frame and after a change of size. The strides may differ,
        // since each frame's rows are found with its own.
        const bool comparable = before.pixels && after.pixels && before.width == after.width &&
                                before.height == after.height;
        // Whether device pixel (x, y) differs from the frame before.
        auto differs = [&](int x, int y) {
            // The offset is computed in size_t, so a large frame cannot overflow int. A pixel is
            // four bytes, and a difference in one of them is enough.
            const uint8* a = before.pixels->Data() + size_t(y) * size_t(before.stride);
            const uint8* b = after.pixels->Data() + size_t(y) * size_t(after.stride);
            return std::memcmp(a + x * 4, b + x * 4, 4) != 0;
        };
        for (const display_shared::DeviceRect& r : display_shared::DamagedDeviceRects(after)) {
            tally.sentPixels += r.Area();
            // Starts with the whole area as changed, which stands when there is nothing to compare
            // with; for comparable frames it is set to zero and counted.
            HeadlessPresentTally::Sent sent{r.x, r.y, r.width, r.height, r.Area()};
            if (comparable) {
                sent.changed = 0;
                for (int y = r.y; y < r.y + r.height; ++y) {
                    for (int x = r.x; x < r.x + r.width; ++x)
                        sent.changed += differs(x, y);
                }
            }
            tally.sent.push_back(sent);
        }
        // A frame without pixels has by now been counted along with its damage, but adds nothing
        // to changedPixels.
        if (!after.pixels)
            return;
        if (!comparable) {
            tally.changedPixels += int64(after.width) * after.height;
            return;
        }
        // Goes over the whole frame and not just the damaged rectangles, so that a change the
        // damage failed to name is counted too.
        for (int y = 0; y < after.height; ++y) {
            for (int x = 0; x < after.width; ++x)
                tally.changedPixels += differs(x, y);
        }
    }

    // A key of the virtual keyboard. Unless told otherwise it has the US layout: a
    // letter or digit is its own Latin key.
    static DisplayEvent KeyOf(const std::string& bytes, uint32 modifiers, char latin) {
        DisplayEvent key;
        key.bytes = bytes;
        key.modifiers = modifiers;
        key.latin = latin;
        // A given `latin` wins. Otherwise "C" gives 'c' and "7" gives '7', while a control byte or
        // a character of several bytes keeps 0. The cast to uint8 matters because the cctype
        // functions are undefined for negative values, which a plain char can hold.
        if (latin == 0 && bytes.size() == 1 && std::isalnum(uint8(bytes[0])))
            key.latin = char(std::tolower(uint8(bytes[0])));
        return key;
    }

    // Queues `work`, which runs on the display thread with the state locked; the events
    // it causes are delivered after the lock is let go, so a sink may post more requests
    // or read the state.
    void Post(std::function<void()> work) {
        server.Post([this, work = std::move(work)] { Locked(work); });
    }

    // Runs `work` with the state locked, then delivers the events it caused.
    void Locked(const std::function<void()>& work) {
        // Declared outside the locked block because it is used after it. Taking the events under
        // the same lock as the work keeps another thread's Locked call from mixing its events into
        // this batch.
        WindowManagerModel::Outbox out;
        {
            std::lock_guard guard(lock);
            work();
            out = model.TakeEvents();
        }
        WindowManagerModel::Deliver(out);
    }
};

// The scale is clamped before State is built, so the model's default scale and the size of
// ScreenImage come from the same value.
HeadlessDisplay::HeadlessDisplay(int screenWidth, int screenHeight, PixelScale scale)
    : fState(std::make_unique<State>(screenWidth, screenHeight, scale.Clamped(1, 3))) {}

// Defaulted here and not in the header because unique_ptr needs the complete State to delete it.
HeadlessDisplay::~HeadlessDisplay() = default;

NativeWindowId HeadlessDisplay::CreateWindow(const DisplayWindowSpec& windowSpec,
                                             DisplayEventSink sink) {
    NativeWindowId id = fState->nextId++;
    // Added at once rather than queued, so that the window's scale (its parent's) is
    // known to the first frame it draws. Adding sends no events.
    std::lock_guard guard(fState->lock);
    fState->model.Add(id, windowSpec, std::move(sink));
    return id;
}

// Clears what the maps hold for the window as well as the model's entry. A frame, text input state
// or pointer shape that runs after this finds no window in the model and is dropped, so it cannot
// bring the id back into its map.
void HeadlessDisplay::DestroyWindow(NativeWindowId id) {
    fState->Post([s = fState.get(), id]() {
        s->model.Remove(id);
        s->frames.erase(id);
        s->textInputs.erase(id);
        s->tallies.erase(id);
        s->pointerShapes.erase(id);
    });
}

void HeadlessDisplay::ShowWindow(NativeWindowId id) {
    fState->Post([s = fState.get(), id]() { s->model.Show(id); });
}

void HeadlessDisplay::HideWindow(NativeWindowId id) {
    fState->Post([s = fState.get(), id]() { s->model.Hide(id); });
}

void HeadlessDisplay::SetTitle(NativeWindowId id, const std::string& title) {
    fState->Post([s = fState.get(), id, title]() { s->model.SetTitle(id, title); });
}

// The model works in whole logical pixels. lround takes halves away from zero: 10.5 becomes 11 and
// -10.5 becomes -11.
void HeadlessDisplay::MoveWindow(NativeWindowId id, BPoint leftTop) {
    fState->Post([s = fState.get(), id, leftTop]() {
        s->model.Move(id, int(std::lround(leftTop.x)), int(std::lround(leftTop.y)));
    });
}

void HeadlessDisplay::ResizeWindow(NativeWindowId id, int width, int height) {
    fState->Post([s = fState.get(), id, width, height]() { s->model.Resize(id, width, height); });
}

void HeadlessDisplay::ActivateWindow(NativeWindowId id) {
    fState->Post([s = fState.get(), id]() { s->model.Activate(id); });
}

void HeadlessDisplay::RaiseWindow(NativeWindowId id) {
    fState->Post([s = fState.get(), id]() { s->model.Raise(id); });
}

void HeadlessDisplay::PresentFrame(NativeWindowId id, DisplayFrame frame) {
    fState->Post([s = fState.get(), id, frame = std::move(frame)]() {
        if (!s->model.Find(id))
            return;
        // Must come before the new frame is stored, as it compares with the stored one. For a
        // window's first frame the lookup makes an empty entry, and the frame then counts as
        // changed throughout.
        if (auto tally = s->tallies.find(id); tally != s->tallies.end())
            s->Tally(tally->second, s->frames[id], frame);
        s->frames[id] = frame;
    });
}

// Assigning an empty tally also restarts a count in progress. The window's last frame stays
// stored, so the first counted frame is compared with it instead of counting as wholly new.
void HeadlessDisplay::CountPresents(NativeWindowId id) {
    fState->Post([s = fState.get(), id]() { s->tallies[id] = {}; });
}

// Gives a copy, or an all-zero tally for a window that is not being counted.
HeadlessPresentTally HeadlessDisplay::PresentTally(NativeWindowId id) const {
    std::lock_guard guard(fState->lock);
    auto tally = fState->tallies.find(id);
    return tally != fState->tallies.end() ? tally->second : HeadlessPresentTally();
}

void HeadlessDisplay::SetTextInput(NativeWindowId id, const DisplayTextInput& state) {
    fState->Post([s = fState.get(), id, state]() {
        if (s->model.Find(id))
            s->textInputs[id] = state;
    });
}

void HeadlessDisplay::SetPointerShape(NativeWindowId id, DisplayPointerShape shape) {
    fState->Post([s = fState.get(), id, shape]() {
        if (s->model.Find(id)) {
            State::PointerRequests& requests = s->pointerShapes[id];
            requests.shape = shape;
            ++requests.count;
        }
    });
}

PixelScale HeadlessDisplay::WindowScale(NativeWindowId id) const {
    std::lock_guard guard(fState->lock);
    return fState->model.Scale(id);
}

// The work and the delivery of its events both run on the calling thread, before this returns.
void HeadlessDisplay::SetWindowScale(NativeWindowId id, PixelScale scale) {
    // At once rather than queued, so that the next frame of the window is drawn at the
    // new scale; the events go out after the lock is let go, as from the display thread.
    fState->Locked([s = fState.get(), id, scale] { s->model.SetScale(id, scale.Clamped(1, 3)); });
}

BRect HeadlessDisplay::WorkArea() const {
    std::lock_guard guard(fState->lock);
    return fState->model.WorkArea();
}

// Set directly and not queued, so that a CreateWindow right after it, which does not wait for the
// queue either, already sees the new area.
void HeadlessDisplay::SetWorkArea(BRect area) {
    std::lock_guard guard(fState->lock);
    fState->model.SetWorkArea(area);
}

// Needs no lock: the size is set in State's constructor and not written afterwards.
BRect HeadlessDisplay::ScreenFrame() const {
    return BRect(0, 0, float(fState->screenWidth - 1), float(fState->screenHeight - 1));
}

std::string HeadlessDisplay::ClipboardText() {
    std::lock_guard guard(fState->lock);
    return fState->clipboard;
}

void HeadlessDisplay::SetClipboardText(const std::string& text) {
    // At once, not queued: a paste right after a copy must read what was copied, as
    // ClipboardText does not wait for the queue.
    std::lock_guard guard(fState->lock);
    fState->clipboard = text;
}

void HeadlessDisplay::SetPrimarySelection(const std::string& text) {
    std::lock_guard guard(fState->lock);
    fState->primary = text;
}

// Calls `done` on the calling thread before returning. The text is copied and the lock released
// first, so `done` may use the display. An empty selection is reported as nullopt, the same as
// having none.
void HeadlessDisplay::RequestPrimarySelection(
    std::function<void(std::optional<std::string>)> done) {
    std::string text = PrimarySelectionText();
    if (text.empty())
        done(std::nullopt);
    else
        done(std::move(text));
}

std::string HeadlessDisplay::PrimarySelectionText() const {
    std::lock_guard guard(fState->lock);
    return fState->primary;
}

void HeadlessDisplay::SetQuitHandler(std::function<void()> handler) {
    fState->Post([s = fState.get(), handler = std::move(handler)]() { s->quitHandler = handler; });
}

void HeadlessDisplay::MovePointer(BPoint where) {
    fState->Post([s = fState.get(), where]() { s->model.PointerMoved(where); });
}

void HeadlessDisplay::MovePointerToDevicePixel(int x, int y) {
    fState->Post([s = fState.get(), x, y]() { s->model.PointerMovedToDevicePixel(x, y); });
}

void HeadlessDisplay::PressButton(uint32 buttons) {
    fState->Post([s = fState.get(), buttons]() { s->model.ButtonPressed(buttons); });
}

void HeadlessDisplay::ReleaseButton(uint32 buttons) {
    fState->Post([s = fState.get(), buttons]() { s->model.ButtonReleased(buttons); });
}

// Queues three separate requests, so the events of one are delivered before the next runs, and a
// request from another thread can come in between.
void HeadlessDisplay::Click(BPoint where, uint32 buttons) {
    MovePointer(where);
    PressButton(buttons);
    ReleaseButton(buttons);
}

void HeadlessDisplay::Wheel(float dx, float dy) {
    fState->Post([s = fState.get(), dx, dy]() { s->model.Wheel(dx, dy); });
}

void HeadlessDisplay::TouchDown(int32 id, BPoint where) {
    fState->Post([s = fState.get(), id, where]() {
        const SingleTouch::Action action = s->touch.Down(id);
        if (action == SingleTouch::Action::None)
            return;
        // The pointer has to move before the action is applied, or the press would land where the
        // pointer was before the touch.
        s->model.PointerMoved(where);
        SingleTouch::Apply(action, s->model);
    });
}

void HeadlessDisplay::TouchMove(int32 id, BPoint where) {
    fState->Post([s = fState.get(), id, where]() {
        // Only whether SingleTouch answers with an action counts here; with None the pointer stays
        // where it is.
        if (s->touch.Motion(id) != SingleTouch::Action::None)
            s->model.PointerMoved(where);
    });
}

// An ending touch brings no position, so its action is applied wherever the pointer is by then.
void HeadlessDisplay::TouchUp(int32 id) {
    fState->Post([s = fState.get(), id]() {
        SingleTouch::Apply(s->touch.Up(id), s->model);
    });
}

void HeadlessDisplay::CancelTouch() {
    fState->Post([s = fState.get()]() {
        SingleTouch::Apply(s->touch.Cancel(), s->model);
    });
}

void HeadlessDisplay::SetModifiers(uint32 modifiers) {
    fState->Post([s = fState.get(), modifiers]() { s->model.SetModifiers(modifiers); });
}

void HeadlessDisplay::TypeText(const std::string& utf8) {
    // The text is split on the calling thread, and all its strokes run in one locked step, so
    // their events go out together afterwards. A character of several bytes is one stroke.
    fState->Post([s = fState.get(), chars = display_shared::SplitCharacters(utf8)]() {
        for (const std::string& c : chars)
            s->model.KeyStroke(State::KeyOf(c, 0, 0));
    });
}

void HeadlessDisplay::PressKey(const std::string& bytes, uint32 modifiers, char latin) {
    fState->Post([s = fState.get(), bytes, modifiers, latin]() {
        s->model.KeyStroke(State::KeyOf(bytes, modifiers, latin));
    });
}

void HeadlessDisplay::Compose(const std::string& preedit, int32 cursor) {
    fState->Post([s = fState.get(), preedit, cursor]() {
        DisplayEvent text;
        text.type = DisplayEvent::Type::TextPreedit;
        text.bytes = preedit;
        // The caret is a byte offset, kept between -1 and the length: for "abc", 9 becomes 3 and
        // -5 becomes -1. An empty text has no caret whatever was passed.
        text.preeditCursor = preedit.empty() ? -1 : std::clamp(cursor, -1, int32(preedit.size()));
        s->model.TextInput(std::move(text));
    });
}

void HeadlessDisplay::Commit(const std::string& text) {
    fState->Post([s = fState.get(), text]() {
        DisplayEvent commit;
        commit.type = DisplayEvent::Type::TextCommit;
        commit.bytes = text;
        s->model.TextInput(std::move(commit));
    });
}

// Strips modifier names from the front, one per plus sign, then reads what remains as a key name
// or a single character. "Ctrl+Shift+c" gives "C" with the command, control and shift bits. Names
// must match in case, so "tab" is refused. The outputs are written only on success.
bool HeadlessDisplay::ParseKeyName(const std::string& combo, std::string* bytes,
                                   uint32* modifiers) {
    static const std::pair<const char*, uint8> kKeys[] = {
        {"Tab", B_TAB},           {"Enter", B_ENTER},
        {"Return", B_RETURN},     {"Escape", B_ESCAPE},
        {"Esc", B_ESCAPE},        {"BackSpace", B_BACKSPACE},
        {"Delete", B_DELETE},     {"Left", B_LEFT_ARROW},
        {"Right", B_RIGHT_ARROW}, {"Up", B_UP_ARROW},
        {"Down", B_DOWN_ARROW},   {"Home", B_HOME},
        {"End", B_END},           {"Space", B_SPACE},
        {"PageUp", B_PAGE_UP},    {"PageDown", B_PAGE_DOWN},
        {"Insert", B_INSERT},
    };
    // Ctrl sets both the command and the control bit; no name in this table sets just one of them.
    static const std::pair<const char*, uint32> kModifiers[] = {
        {"Shift", B_SHIFT_KEY},
        {"Ctrl", B_COMMAND_KEY | B_CONTROL_KEY},
        {"Control", B_COMMAND_KEY | B_CONTROL_KEY},
        {"Alt", B_OPTION_KEY},
        {"Option", B_OPTION_KEY},
    };
    uint32 mods = 0;
    std::string rest = combo;
    for (;;) {
        size_t plus = rest.find('+');
        // A plus sign at the start or end of the rest does not separate anything, which lets plus
        // itself be a key: "Ctrl++" leaves "+" after the first round, and the search then stops at
        // position 0. "Ctrl+" stops at once and is refused below, being neither a key name nor one
        // character.
        if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size())
            break;
        std::string part = rest.substr(0, plus);
        auto it = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                               [&](const auto& m) { return part == m.first; });
        // One unknown modifier refuses the whole combination instead of being passed over.
        if (it == std::end(kModifiers))
            return false;
        mods |= it->second;
        rest = rest.substr(plus + 1);
    }
    std::string key;
    auto named = std::find_if(std::begin(kKeys), std::end(kKeys),
                              [&](const auto& k) { return rest == k.first; });
    if (named != std::end(kKeys)) {
        key = std::string(1, char(named->second));
    } else if (display_shared::SplitCharacters(rest).size() == 1) {
        key = rest;
        // A letter named with modifiers is the key: with Shift it types its upper case,
        // without it its lower case, as a keyboard's key does whatever else is held.
        const bool letter = key.size() == 1 && std::isalpha(uint8(key[0]));
        // Shift is tested first, so it decides the case even when Ctrl is held too: "Shift+a"
        // gives "A" and "Ctrl+C" gives "c". Without modifiers "C" stays "C". In each case KeyOf
        // later derives the same lower-case `latin`.
        if (letter && (mods & B_SHIFT_KEY))
            key[0] = char(std::toupper(uint8(key[0])));
        else if (letter && (mods & (B_COMMAND_KEY | B_OPTION_KEY)))
            key[0] = char(std::tolower(uint8(key[0])));
    } else {
        return false;
    }
    *bytes = key;
    *modifiers = mods;
    return true;
}

bool HeadlessDisplay::PressKeyNamed(const std::string& combo) {
    std::string bytes;
    uint32 modifiers = 0;
    if (!ParseKeyName(combo, &bytes, &modifiers))
        return false;
    PressKey(bytes, modifiers);
    return true;
}

void HeadlessDisplay::DeactivateAll() {
    fState->Post([s = fState.get()]() { s->model.DeactivateAll(); });
}

void HeadlessDisplay::RequestClose(NativeWindowId id) {
    fState->Post([s = fState.get(), id]() { s->model.RequestClose(id); });
}

void HeadlessDisplay::RequestQuit() {
    // Posted to the server directly because Post would hold the lock while the handler ran, and a
    // handler that read the display would then deadlock. The copy also keeps the handler alive if
    // it installs another one during the call.
    fState->server.Post([s = fState.get()] {
        std::function<void()> handler;
        {
            std::lock_guard guard(s->lock);
            handler = s->quitHandler;
        }
        if (handler)
            handler();
    });
}

void HeadlessDisplay::SetDoubleClickTime(bigtime_t micros) {
    fState->Post([s = fState.get(), micros]() { s->model.SetDoubleClickTime(micros); });
}

NativeWindowId HeadlessDisplay::WindowAtPoint(BPoint where) const {
    std::lock_guard guard(fState->lock);
    const WindowManagerModel::Window* w = fState->model.TopmostAt(where);
    return w ? w->id : 0;
}

std::vector<HeadlessWindowInfo> HeadlessDisplay::Windows() const {
    std::lock_guard guard(fState->lock);
    std::vector<HeadlessWindowInfo> out;
    int z = 0;
    for (const WindowManagerModel::Window& w : fState->model.Windows()) {
        HeadlessWindowInfo info;
        info.id = w.id;
        info.windowSpec = w.windowSpec;
        info.frame = w.Frame();
        info.shown = w.shown;
        // Hidden windows take a number as well, so the shown ones need not be numbered without
        // gaps.
        info.z = z++;
        info.active = fState->model.Active() == w.id;
        out.push_back(info);
    }
    return out;
}

std::optional<HeadlessWindowInfo> HeadlessDisplay::Window(NativeWindowId id) const {
    // Searches a fresh copy of the list. Windows() takes the lock itself, so it must not be held
    // here: std::mutex cannot be locked twice by one thread.
    for (const HeadlessWindowInfo& info : Windows())
        if (info.id == id)
            return info;
    return std::nullopt;
}

NativeWindowId HeadlessDisplay::ActiveWindow() const {
    std::lock_guard guard(fState->lock);
    return fState->model.Active();
}

DisplayTextInput HeadlessDisplay::TextInput(NativeWindowId id) const {
    std::lock_guard guard(fState->lock);
    auto it = fState->textInputs.find(id);
    return it != fState->textInputs.end() ? it->second : DisplayTextInput{};
}

DisplayPointerShape HeadlessDisplay::PointerShape(NativeWindowId id) const {
    std::lock_guard guard(fState->lock);
    auto it = fState->pointerShapes.find(id);
    return it != fState->pointerShapes.end() ? it->second.shape : DisplayPointerShape::Arrow;
}

int HeadlessDisplay::PointerShapeRequests(NativeWindowId id) const {
    std::lock_guard guard(fState->lock);
    auto it = fState->pointerShapes.find(id);
    return it != fState->pointerShapes.end() ? it->second.count : 0;
}

BPoint HeadlessDisplay::PointerPosition() const {
    std::lock_guard guard(fState->lock);
    return fState->model.Pointer();
}

HeadlessImage HeadlessDisplay::WindowImage(NativeWindowId id) const {
    std::lock_guard guard(fState->lock);
    auto it = fState->frames.find(id);
    // A stored frame may have no pixels, and that counts as no image, just as a missing entry
    // does.
    if (it == fState->frames.end() || !it->second.pixels)
        return {};
    const DisplayFrame& f = it->second;
    HeadlessImage image(f.width, f.height, kUnpaintedColor);
    image.Blit(0, 0, f.width, f.height, f.pixels->Data(), f.stride);
    return image;
}

// Paints the windows in the model's order, bottom to top, so that later ones cover earlier ones.
// The lock is held throughout, so the picture shows all windows at one moment.
HeadlessImage HeadlessDisplay::ScreenImage() const {
    std::lock_guard guard(fState->lock);
    const PixelScale n = fState->scale;
    HeadlessImage screen(n.ToDevice(fState->screenWidth), n.ToDevice(fState->screenHeight),
                         kDesktopColor);
    for (const WindowManagerModel::Window& w : fState->model.Windows()) {
        if (!w.Visible())
            continue;
        const WindowManagerModel::DeviceSpan span = fState->model.OnScreen(w);
        // The border is a line, as wide as the look's lines.
        const int b = w.Border() * w.scale.Whole();
        // The right and bottom of the span lie just past its last pixel, so no 1 is added to a
        // size. With left 100, right 302 and a border of 1, the content starts at 101 and is 200
        // wide.
        const int x = span.left + b, y = span.top + b;
        const int width = span.right - span.left - 2 * b;
        const int height = span.bottom - span.top - 2 * b;
        // Fills the whole span; the content area painted over it next leaves a ring of the border
        // colour, b pixels wide.
        if (b > 0)
            screen.FillRect(span.left, span.top, span.right - span.left, span.bottom - span.top,
                            kFloatingBorderColor);
        // Painted even when a frame follows, because the frame may be smaller than the window, as
        // after a resize that has not been redrawn yet.
        screen.FillRect(x, y, width, height, kUnpaintedColor);
        // A frame drawn at another scale (one sent before a change) is left unpainted
        // rather than shown at the wrong size.
        auto it = fState->frames.find(w.id);
        if (it != fState->frames.end() && it->second.pixels && it->second.scale == w.scale) {
            const DisplayFrame& f = it->second;
            // Cuts off what reaches beyond the content: a frame 200 wide in a window now 150 wide
            // shows its left 150 columns and leaves the border and the windows beside it
            // untouched.
            screen.Blit(x, y, std::min(f.width, width), std::min(f.height, height),
                        f.pixels->Data(), f.stride);
        }
    }
    return screen;
}

bool HeadlessDisplay::WaitUntilIdle(bigtime_t timeoutMicros) {
    // Fixed once, so that all rounds of the loop share one timeout. A timeout of 0 or less gives
    // false without looking at the state.
    bigtime_t deadline = system_time() + timeoutMicros;
    for (;;) {
        bigtime_t left = deadline - system_time();
        if (left <= 0 || !IdleTracker::Default().WaitUntilIdle(left))
            return false;
        // The tracker and the display's own queue are asked one after the other, so requests may
        // have arrived in between; if the queue is not quiet, the loop waits again with the time
        // that is left.
        if (fState->server.Queue().IsQuiet())
            return true;
    }
}
