#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/display/DisplayShared.h"
#include "toolkit/kernel/SystemTime.h"

#include "toolkit/display/DisplayLook.h"
#include "toolkit/display/RequestQueue.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/support/InterfaceDefs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

namespace {} // namespace

struct HeadlessDisplay::State {
    struct Win : display_shared::WindowPlacement {
        NativeWindowId id = 0;
        bool shown = false;
        std::shared_ptr<DisplayEventSink> sink;
        DisplayFrame frame;

        bool Visible() const { return shown && width > 0 && height > 0; }
    };

    using Outbox = std::vector<std::pair<std::shared_ptr<DisplayEventSink>, DisplayEvent>>;

    int screenWidth, screenHeight;
    std::atomic<NativeWindowId> nextId{1};

    mutable std::mutex lock;  // guards everything below
    std::vector<Win> windows; // the stacking order, bottom first
    BPoint pointer;
    uint32 buttons = 0;
    uint32 modifiers = 0;
    NativeWindowId capture = 0;
    NativeWindowId hover = 0;
    NativeWindowId active = 0;
    NativeWindowId lastClickWindow = 0;
    uint32 lastClickButtons = 0;
    BPoint lastClickWhere;
    bigtime_t lastClickWhen = 0;
    int32 clicks = 0;
    bigtime_t doubleClickTime = 500'000;
    std::string clipboard;
    std::function<void()> quitHandler;

    RequestQueue queue;
    std::thread thread;

    State(int w, int h) : screenWidth(w), screenHeight(h) {
        thread = std::thread([this] {
            while (queue.WaitAndRun()) {
            }
        });
    }

    ~State() {
        queue.Close();
        thread.join();
    }

    // Queues `work`, which runs on the display thread with the state locked and collects
    // the events it causes; they are delivered after the lock is let go, so a sink may
    // post more requests or read the state.
    void Post(std::function<void(Outbox&)> work) {
        queue.Post([this, work = std::move(work)] {
            Outbox out;
            {
                std::lock_guard guard(lock);
                work(out);
            }
            for (auto& [sink, event] : out)
                (*sink)(event);
        });
    }

    Win* Find(NativeWindowId id) {
        for (Win& w : windows)
            if (w.id == id)
                return &w;
        return nullptr;
    }
    const Win* Find(NativeWindowId id) const { return const_cast<State*>(this)->Find(id); }

    // Keeps each layer above the one below it without changing the order inside a layer.
    void Restack() {
        std::stable_sort(windows.begin(), windows.end(), [](const Win& a, const Win& b) {
            return display_shared::StackingLayer(a.windowSpec.kind) <
                   display_shared::StackingLayer(b.windowSpec.kind);
        });
    }

    void Raise(NativeWindowId id) {
        auto it =
            std::find_if(windows.begin(), windows.end(), [id](const Win& w) { return w.id == id; });
        if (it == windows.end())
            return;
        Win moved = std::move(*it);
        windows.erase(it);
        windows.push_back(std::move(moved));
        Restack();
    }

    bool ModalShown() const {
        return std::any_of(windows.begin(), windows.end(), [](const Win& w) {
            return w.shown && w.windowSpec.kind == DisplayWindowKind::Modal;
        });
    }

    bool TakesInput(const Win& w) const {
        if (!ModalShown())
            return true;
        if (w.windowSpec.kind == DisplayWindowKind::Modal)
            return w.shown;
        if (w.windowSpec.kind == DisplayWindowKind::Floating) {
            const Win* parent = Find(w.windowSpec.parent);
            return parent && parent->shown && parent->windowSpec.kind == DisplayWindowKind::Modal;
        }
        return false;
    }

    const Win* TopmostAt(BPoint p) const {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (it->Visible() && it->Covers(p))
                return &*it;
        return nullptr;
    }

    DisplayEvent MakeEvent(DisplayEvent::Type type, const Win& w) const {
        DisplayEvent e;
        e.type = type;
        e.screenWhere = pointer;
        e.where = BPoint(pointer.x - float(w.x), pointer.y - float(w.y));
        e.buttons = buttons;
        e.modifiers = modifiers;
        e.frame = w.Frame();
        e.when = system_time();
        return e;
    }

    void Send(Outbox& out, const Win& w, DisplayEvent e) { out.emplace_back(w.sink, std::move(e)); }
    void Send(Outbox& out, const Win& w, DisplayEvent::Type type) {
        Send(out, w, MakeEvent(type, w));
    }

    // Follows the pointer from window to window; nothing changes while one has it captured.
    void UpdateHover(Outbox& out) {
        if (capture)
            return;
        const Win* under = TopmostAt(pointer);
        NativeWindowId now = under && TakesInput(*under) ? under->id : 0;
        if (now == hover)
            return;
        if (const Win* old = Find(hover))
            Send(out, *old, DisplayEvent::Type::MouseExited);
        hover = now;
        if (under && now)
            Send(out, *under, DisplayEvent::Type::MouseEntered);
    }

    Win* PointerOwner() { return Find(capture ? capture : hover); }

    void SetActive(Outbox& out, NativeWindowId id) {
        if (id == active)
            return;
        if (const Win* old = Find(active))
            Send(out, *old, DisplayEvent::Type::Deactivated);
        active = id;
        if (const Win* now = Find(active))
            Send(out, *now, DisplayEvent::Type::Activated);
    }

    bool CanActivate(const Win& w) const {
        return w.shown && w.windowSpec.kind != DisplayWindowKind::Floating && TakesInput(w);
    }

    // After the active window went away, the focus passes to the topmost window that can
    // have it, as a window manager passes it.
    void PassFocus(Outbox& out) {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (CanActivate(*it)) {
                SetActive(out, it->id);
                return;
            }
        }
        SetActive(out, 0);
    }

    // A window that is going away or hiding lets go of the pointer and the focus.
    void Withdraw(Outbox& out, Win& w, bool tellIt) {
        if (hover == w.id) {
            if (tellIt)
                Send(out, w, DisplayEvent::Type::MouseExited);
            hover = 0;
        }
        if (capture == w.id)
            capture = 0;
        if (active == w.id) {
            if (tellIt)
                Send(out, w, DisplayEvent::Type::Deactivated);
            active = 0;
        }
    }

    void Key(Outbox& out, const std::string& bytes, uint32 extraModifiers, char latin = 0) {
        const Win* target = Find(active);
        if (!target || !TakesInput(*target))
            return;
        DisplayEvent e = MakeEvent(DisplayEvent::Type::KeyDown, *target);
        e.bytes = bytes;
        e.modifiers |= extraModifiers;
        // Unless told otherwise the virtual keyboard has the US layout: a letter or digit
        // is its own Latin key.
        e.latin = latin;
        if (latin == 0 && bytes.size() == 1 && std::isalnum(uint8(bytes[0])))
            e.latin = char(std::tolower(uint8(bytes[0])));
        Send(out, *target, e);
        e.type = DisplayEvent::Type::KeyUp;
        e.when = system_time();
        Send(out, *target, e);
    }
};

HeadlessDisplay::HeadlessDisplay(int screenWidth, int screenHeight)
    : fState(std::make_unique<State>(screenWidth, screenHeight)) {}

HeadlessDisplay::~HeadlessDisplay() = default;

NativeWindowId HeadlessDisplay::CreateWindow(const DisplayWindowSpec& windowSpec,
                                             DisplayEventSink sink) {
    NativeWindowId id = fState->nextId++;
    auto shared = std::make_shared<DisplayEventSink>(std::move(sink));
    fState->Post([s = fState.get(), id, windowSpec, shared](State::Outbox&) {
        State::Win w;
        w.id = id;
        w.windowSpec = windowSpec;
        w.x = int(std::lround(windowSpec.frame.left));
        w.y = int(std::lround(windowSpec.frame.top));
        w.width = std::max(0, int(std::lround(windowSpec.frame.right - windowSpec.frame.left)) + 1);
        w.height =
            std::max(0, int(std::lround(windowSpec.frame.bottom - windowSpec.frame.top)) + 1);
        w.sink = shared;
        s->windows.push_back(std::move(w));
        s->Restack();
    });
    return id;
}

void HeadlessDisplay::DestroyWindow(NativeWindowId id) {
    fState->Post([s = fState.get(), id](State::Outbox& out) {
        State::Win* w = s->Find(id);
        if (!w)
            return;
        bool wasActive = s->active == id;
        s->Withdraw(out, *w, false);
        s->windows.erase(std::find_if(s->windows.begin(), s->windows.end(),
                                      [id](const State::Win& x) { return x.id == id; }));
        if (wasActive)
            s->PassFocus(out);
    });
}

void HeadlessDisplay::ShowWindow(NativeWindowId id) {
    fState->Post([s = fState.get(), id](State::Outbox& out) {
        State::Win* w = s->Find(id);
        if (!w || w->shown)
            return;
        w->shown = true;
        s->Raise(id);
        w = s->Find(id);
        if (s->CanActivate(*w))
            s->SetActive(out, id);
    });
}

void HeadlessDisplay::HideWindow(NativeWindowId id) {
    fState->Post([s = fState.get(), id](State::Outbox& out) {
        State::Win* w = s->Find(id);
        if (!w || !w->shown)
            return;
        bool wasActive = s->active == id;
        s->Withdraw(out, *w, true);
        w->shown = false;
        if (wasActive)
            s->PassFocus(out);
    });
}

void HeadlessDisplay::SetTitle(NativeWindowId id, const std::string& title) {
    fState->Post([s = fState.get(), id, title](State::Outbox&) {
        if (State::Win* w = s->Find(id))
            w->windowSpec.title = title;
    });
}

void HeadlessDisplay::MoveWindow(NativeWindowId id, BPoint leftTop) {
    fState->Post([s = fState.get(), id, leftTop](State::Outbox&) {
        if (State::Win* w = s->Find(id)) {
            w->x = int(std::lround(leftTop.x));
            w->y = int(std::lround(leftTop.y));
        }
    });
}

void HeadlessDisplay::ResizeWindow(NativeWindowId id, int width, int height) {
    fState->Post([s = fState.get(), id, width, height](State::Outbox&) {
        if (State::Win* w = s->Find(id)) {
            w->width = std::max(width, 0);
            w->height = std::max(height, 0);
        }
    });
}

void HeadlessDisplay::ActivateWindow(NativeWindowId id) {
    fState->Post([s = fState.get(), id](State::Outbox& out) {
        State::Win* w = s->Find(id);
        if (!w || !s->CanActivate(*w))
            return;
        s->Raise(id);
        s->SetActive(out, id);
    });
}

void HeadlessDisplay::RaiseWindow(NativeWindowId id) {
    fState->Post([s = fState.get(), id](State::Outbox&) { s->Raise(id); });
}

void HeadlessDisplay::PresentFrame(NativeWindowId id, DisplayFrame frame) {
    fState->Post([s = fState.get(), id, frame = std::move(frame)](State::Outbox&) {
        if (State::Win* w = s->Find(id))
            w->frame = frame;
    });
}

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

void HeadlessDisplay::SetQuitHandler(std::function<void()> handler) {
    fState->Post([s = fState.get(), handler = std::move(handler)](State::Outbox&) {
        s->quitHandler = handler;
    });
}

void HeadlessDisplay::MovePointer(BPoint where) {
    fState->Post([s = fState.get(), where](State::Outbox& out) {
        s->pointer = where;
        s->UpdateHover(out);
        if (const State::Win* w = s->PointerOwner())
            s->Send(out, *w, DisplayEvent::Type::MouseMoved);
    });
}

void HeadlessDisplay::PressButton(uint32 buttons) {
    fState->Post([s = fState.get(), buttons](State::Outbox& out) {
        bool first = s->buttons == 0;
        s->buttons |= buttons;
        s->UpdateHover(out);
        State::Win* w = s->PointerOwner();
        if (!w)
            return;
        if (first)
            s->capture = w->id;
        // Click to focus, as window managers do; a pop-up takes the click, not the focus.
        if (s->CanActivate(*w) && s->active != w->id) {
            NativeWindowId id = w->id;
            s->Raise(id);
            s->SetActive(out, id);
            w = s->Find(id);
        }
        DisplayEvent e = s->MakeEvent(DisplayEvent::Type::MouseDown, *w);
        BPoint d = s->pointer - s->lastClickWhere;
        bool again = s->lastClickWindow == w->id && s->lastClickButtons == s->buttons &&
                     e.when - s->lastClickWhen < s->doubleClickTime && std::abs(d.x) <= 4 &&
                     std::abs(d.y) <= 4;
        s->clicks = again ? s->clicks + 1 : 1;
        s->lastClickWindow = w->id;
        s->lastClickButtons = s->buttons;
        s->lastClickWhere = s->pointer;
        s->lastClickWhen = e.when;
        e.clicks = s->clicks;
        s->Send(out, *w, e);
    });
}

void HeadlessDisplay::ReleaseButton(uint32 buttons) {
    fState->Post([s = fState.get(), buttons](State::Outbox& out) {
        if ((s->buttons & buttons) == 0)
            return;
        s->buttons &= ~buttons;
        if (const State::Win* w = s->PointerOwner())
            s->Send(out, *w, DisplayEvent::Type::MouseUp);
        if (s->buttons == 0) {
            s->capture = 0;
            s->UpdateHover(out);
        }
    });
}

void HeadlessDisplay::Click(BPoint where, uint32 buttons) {
    MovePointer(where);
    PressButton(buttons);
    ReleaseButton(buttons);
}

void HeadlessDisplay::Wheel(float dx, float dy) {
    fState->Post([s = fState.get(), dx, dy](State::Outbox& out) {
        s->UpdateHover(out);
        if (const State::Win* w = s->PointerOwner()) {
            DisplayEvent e = s->MakeEvent(DisplayEvent::Type::MouseWheel, *w);
            e.wheelX = dx;
            e.wheelY = dy;
            s->Send(out, *w, e);
        }
    });
}

void HeadlessDisplay::SetModifiers(uint32 modifiers) {
    fState->Post([s = fState.get(), modifiers](State::Outbox&) { s->modifiers = modifiers; });
}

void HeadlessDisplay::TypeText(const std::string& utf8) {
    fState->Post(
        [s = fState.get(), chars = display_shared::SplitCharacters(utf8)](State::Outbox& out) {
            for (const std::string& c : chars)
                s->Key(out, c, 0);
        });
}

void HeadlessDisplay::PressKey(const std::string& bytes, uint32 modifiers, char latin) {
    fState->Post([s = fState.get(), bytes, modifiers, latin](State::Outbox& out) {
        s->Key(out, bytes, modifiers, latin);
    });
}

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
        if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size())
            break;
        std::string part = rest.substr(0, plus);
        auto it = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                               [&](const auto& m) { return part == m.first; });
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
        // Shortcuts carry the plain letter, as the key's unshifted character.
        if ((mods & (B_COMMAND_KEY | B_OPTION_KEY)) && key.size() == 1 && key[0] >= 'A' &&
            key[0] <= 'Z')
            key[0] = char(key[0] - 'A' + 'a');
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
    fState->Post([s = fState.get()](State::Outbox& out) { s->SetActive(out, 0); });
}

void HeadlessDisplay::RequestClose(NativeWindowId id) {
    fState->Post([s = fState.get(), id](State::Outbox& out) {
        const State::Win* w = s->Find(id);
        if (w && s->TakesInput(*w))
            s->Send(out, *w, DisplayEvent::Type::CloseRequested);
    });
}

void HeadlessDisplay::RequestQuit() {
    fState->queue.Post([s = fState.get()] {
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
    fState->Post([s = fState.get(), micros](State::Outbox&) { s->doubleClickTime = micros; });
}

NativeWindowId HeadlessDisplay::WindowAtPoint(BPoint where) const {
    std::lock_guard guard(fState->lock);
    const State::Win* w = fState->TopmostAt(where);
    return w ? w->id : 0;
}

std::vector<HeadlessWindowInfo> HeadlessDisplay::Windows() const {
    std::lock_guard guard(fState->lock);
    std::vector<HeadlessWindowInfo> out;
    int z = 0;
    for (const State::Win& w : fState->windows) {
        HeadlessWindowInfo info;
        info.id = w.id;
        info.windowSpec = w.windowSpec;
        info.frame = w.Frame();
        info.shown = w.shown;
        info.z = z++;
        info.active = fState->active == w.id;
        out.push_back(info);
    }
    return out;
}

std::optional<HeadlessWindowInfo> HeadlessDisplay::Window(NativeWindowId id) const {
    for (const HeadlessWindowInfo& info : Windows())
        if (info.id == id)
            return info;
    return std::nullopt;
}

NativeWindowId HeadlessDisplay::ActiveWindow() const {
    std::lock_guard guard(fState->lock);
    return fState->active;
}

BPoint HeadlessDisplay::PointerPosition() const {
    std::lock_guard guard(fState->lock);
    return fState->pointer;
}

HeadlessImage HeadlessDisplay::WindowImage(NativeWindowId id) const {
    std::lock_guard guard(fState->lock);
    const State::Win* w = fState->Find(id);
    if (!w || !w->frame.pixels)
        return {};
    const DisplayFrame& f = w->frame;
    HeadlessImage image(f.width, f.height, kUnpaintedColor);
    image.Blit(0, 0, f.width, f.height, f.pixels->data(), f.stride);
    return image;
}

HeadlessImage HeadlessDisplay::ScreenImage() const {
    std::lock_guard guard(fState->lock);
    HeadlessImage screen(fState->screenWidth, fState->screenHeight, kDesktopColor);
    for (const State::Win& w : fState->windows) {
        if (!w.Visible())
            continue;
        int b = w.Border();
        if (b > 0)
            screen.FillRect(w.x - b, w.y - b, w.width + 2 * b, w.height + 2 * b,
                            kFloatingBorderColor);
        screen.FillRect(w.x, w.y, w.width, w.height, kUnpaintedColor);
        const DisplayFrame& f = w.frame;
        if (f.pixels)
            screen.Blit(w.x, w.y, std::min(f.width, w.width), std::min(f.height, w.height),
                        f.pixels->data(), f.stride);
    }
    return screen;
}

bool HeadlessDisplay::WaitUntilIdle(bigtime_t timeoutMicros) {
    bigtime_t deadline = system_time() + timeoutMicros;
    for (;;) {
        bigtime_t left = deadline - system_time();
        if (left <= 0 || !IdleTracker::Default().WaitUntilIdle(left))
            return false;
        if (fState->queue.IsQuiet())
            return true;
    }
}
