#include "toolkit/display/sdl/SdlDisplay.h"
#include "toolkit/display/DisplayShared.h"
#include "toolkit/kernel/SystemTime.h"

#include "toolkit/display/DisplayLook.h"
#include "toolkit/display/RequestQueue.h"
#include "toolkit/display/sdl/SdlKeys.h"
#include "toolkit/display/sdl/SdlX11Errors.h"
#include "toolkit/support/InterfaceDefs.h"

#include <SDL.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace {

std::atomic<bool> gOpen{false};

// SDL turns SIGINT and SIGTERM into a quit event, but only notices the signal when it
// next pumps events: a display thread asleep in the X connection would not. The signal
// usually lands on another thread, so it is passed on to the display thread, whose
// wait it then interrupts.
std::atomic<int> gDisplayTid{0};
struct sigaction gPrevious[2];
const int kQuitSignals[2] = {SIGINT, SIGTERM};

void ForwardQuitSignal(int sig) {
    for (int i = 0; i < 2; i++) {
        if (kQuitSignals[i] != sig)
            continue;
        if (gPrevious[i].sa_handler != SIG_DFL && gPrevious[i].sa_handler != SIG_IGN)
            gPrevious[i].sa_handler(sig);
    }
    int tid = gDisplayTid;
    if (tid != 0 && int(syscall(SYS_gettid)) != tid)
        syscall(SYS_tgkill, getpid(), tid, sig);
}

void InstallSignalForwarding(int displayTid) {
    gDisplayTid = displayTid;
    for (int i = 0; i < 2; i++) {
        struct sigaction now {};
        sigaction(kQuitSignals[i], nullptr, &gPrevious[i]);
        // Only SDL's own handler is wrapped; a program that set its own keeps it.
        if ((gPrevious[i].sa_flags & SA_SIGINFO) || gPrevious[i].sa_handler == SIG_DFL ||
            gPrevious[i].sa_handler == SIG_IGN)
            continue;
        now.sa_handler = ForwardQuitSignal;
        sigemptyset(&now.sa_mask);
        sigaction(kQuitSignals[i], &now, nullptr);
    }
}

void RemoveSignalForwarding() {
    for (int i = 0; i < 2; i++) {
        struct sigaction now {};
        sigaction(kQuitSignals[i], nullptr, &now);
        if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == ForwardQuitSignal)
            sigaction(kQuitSignals[i], &gPrevious[i], nullptr);
    }
    gDisplayTid = 0;
}

uint32 ButtonBit(uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return B_PRIMARY_MOUSE_BUTTON;
    case SDL_BUTTON_RIGHT:
        return B_SECONDARY_MOUSE_BUTTON;
    case SDL_BUTTON_MIDDLE:
        return B_TERTIARY_MOUSE_BUTTON;
    }
    return 0;
}

} // namespace

struct SdlDisplay::Impl {
    struct Win : display_shared::WindowPlacement {
        NativeWindowId id = 0;
        SDL_Window* sdl = nullptr;
        bool wanted = false; // shown, as far as the toolkit knows
        bool mapped = false; // on the screen
        std::shared_ptr<DisplayEventSink> sink;
        DisplayFrame frame;
    };

    RequestQueue queue{[this] { Wake(); }};
    std::thread thread;
    uint32 wakeType = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> dead{false};
    std::atomic<NativeWindowId> nextId{1};
    std::atomic<bigtime_t> firstFrame{0};
    std::atomic<int> threadId{0};
    std::thread::id threadKey;
    bigtime_t initStart = 0;

    mutable std::mutex infoLock; // guards the two below, read from other threads
    BRect screen;
    std::function<void()> quitHandler;

    // Display thread only.
    std::vector<Win> windows; // the stacking order, bottom first
    SDL_Window* wakeWindow = nullptr;
    NativeWindowId active = 0;
    NativeWindowId hover = 0;
    NativeWindowId capture = 0;
    BPoint pointer;
    uint32 buttons = 0;
    uint32 modifiers = 0;
    bool focusChanged = false;
    int32 textScancode = -1; // the key whose text input is still to come
    std::map<int32, std::pair<NativeWindowId, std::string>> keysDown;

    void Wake() {
        SDL_Event e{};
        e.type = wakeType;
        SDL_PushEvent(&e);
    }

    bool OnThread() const { return std::this_thread::get_id() == threadKey; }

    void Post(std::function<void()> work) { queue.Post(std::move(work)); }

    // The thread: opens SDL, reports how that went, then serves until told to stop.
    void Main(std::promise<std::string>& started) {
        threadId = int(syscall(SYS_gettid));
        threadKey = std::this_thread::get_id();
        initStart = system_time();
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_APP_NAME, "atomarium");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // Closing the last window is the application's business, not a quit request.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // Before SDL_Init: SDL puts back the handler it found when it quits, and its
        // last wake-ups may still be answered then.
        SdlX11Errors::Install();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            started.set_value(std::string("cannot open a display: ") + SDL_GetError());
            return;
        }
        // With no display server SDL falls back to an invisible offscreen driver, and the
        // program would run with nobody able to see it. Only a driver that the user
        // picked by name is taken as it is.
        std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (!SDL_getenv("SDL_VIDEODRIVER") && driver != "x11" && driver != "wayland") {
            SDL_Quit();
            started.set_value("cannot open a display: no X11 or Wayland display is available "
                              "(is DISPLAY set?)");
            return;
        }
        wakeType = SDL_RegisterEvents(1);
        // SDL sleeps in the X connection only while some window exists to send its wake
        // event to; with none it polls every millisecond. This hidden window is that one,
        // and creating it also proves that windows can be made at all.
        wakeWindow = SDL_CreateWindow("atomarium", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
        if (!wakeWindow || wakeType == uint32(-1)) {
            started.set_value(std::string("cannot open a window: ") + SDL_GetError());
            if (wakeWindow)
                SDL_DestroyWindow(wakeWindow);
            SDL_Quit();
            return;
        }
        SDL_Rect bounds{0, 0, 1024, 768};
        SDL_GetDisplayBounds(0, &bounds);
        {
            std::lock_guard guard(infoLock);
            screen = BRect(float(bounds.x), float(bounds.y), float(bounds.x + bounds.w - 1),
                           float(bounds.y + bounds.h - 1));
        }
        InstallSignalForwarding(threadId);
        started.set_value({});
        Serve();
        RemoveSignalForwarding();

        // Requests still queued run while SDL is up; later ones are refused.
        queue.Close();
        queue.RunPending();
        dead = true;
        for (Win& w : windows)
            if (w.sdl)
                SDL_DestroyWindow(w.sdl);
        windows.clear();
        SDL_DestroyWindow(wakeWindow);
        SDL_Quit();
    }

    void Serve() {
        SDL_Event ev;
        for (;;) {
            if (!SDL_WaitEvent(&ev)) {
                std::fprintf(stderr, "atomarium: the display failed: %s\n", SDL_GetError());
                return;
            }
            if (ev.type == wakeType) {
                queue.RunPending();
                if (stopping && queue.IsQuiet())
                    return;
            } else {
                Handle(ev);
            }
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0)
                EndOfBatch();
        }
    }

    Win* Find(NativeWindowId id) {
        if (id == 0)
            return nullptr;
        for (Win& w : windows)
            if (w.id == id)
                return &w;
        return nullptr;
    }

    Win* FindSdl(SDL_Window* sdl) {
        if (!sdl)
            return nullptr;
        for (Win& w : windows)
            if (w.sdl == sdl)
                return &w;
        return nullptr;
    }

    Win* FindSdlId(uint32 windowId) { return FindSdl(SDL_GetWindowFromID(windowId)); }

    void Send(const Win& w, DisplayEvent::Type type) { Send(w, MakeEvent(type, w)); }
    void Send(const Win& w, const DisplayEvent& e) {
        // The sink may post a request that destroys this window; hold the sink.
        std::shared_ptr<DisplayEventSink> sink = w.sink;
        (*sink)(e);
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

    bool ModalShown() const {
        return std::any_of(windows.begin(), windows.end(), [](const Win& w) {
            return w.mapped && w.windowSpec.kind == DisplayWindowKind::Modal;
        });
    }

    bool TakesInput(const Win& w) {
        if (!ModalShown())
            return true;
        if (w.windowSpec.kind == DisplayWindowKind::Modal)
            return w.mapped;
        if (w.windowSpec.kind == DisplayWindowKind::Floating) {
            const Win* parent = Find(w.windowSpec.parent);
            return parent && parent->mapped && parent->windowSpec.kind == DisplayWindowKind::Modal;
        }
        return false;
    }

    bool CanActivate(Win& w) {
        return w.mapped && w.windowSpec.kind != DisplayWindowKind::Floating && TakesInput(w);
    }

    void SetActive(NativeWindowId id) {
        if (id == active)
            return;
        NativeWindowId old = active;
        active = id;
        if (Win* w = Find(old))
            Send(*w, DisplayEvent::Type::Deactivated);
        if (Win* w = Find(id))
            Send(*w, DisplayEvent::Type::Activated);
    }

    void Focus(Win& w) {
        if (w.mapped)
            SDL_SetWindowInputFocus(w.sdl);
    }

    void SetHover(NativeWindowId id) {
        if (id == hover)
            return;
        NativeWindowId old = hover;
        hover = id;
        if (Win* w = Find(old))
            Send(*w, DisplayEvent::Type::MouseExited);
        if (Win* w = Find(id))
            Send(*w, DisplayEvent::Type::MouseEntered);
    }

    // The window that owns the pointer at `where`, reported by SDL as over `w`.
    NativeWindowId OwnerAt(Win* w) {
        if (w && w->mapped && w->Covers(pointer) && TakesInput(*w))
            return w->id;
        return 0;
    }

    // Keeps each layer above the one below it, then puts the native windows in that
    // order: without a window manager nothing else keeps pop-ups and alerts on top.
    void Restack() {
        std::stable_sort(windows.begin(), windows.end(), [](const Win& a, const Win& b) {
            return display_shared::StackingLayer(a.windowSpec.kind) <
                   display_shared::StackingLayer(b.windowSpec.kind);
        });
        for (Win& w : windows)
            if (w.mapped && w.windowSpec.kind != DisplayWindowKind::Titled)
                SDL_RaiseWindow(w.sdl);
    }

    void MoveToTop(NativeWindowId id) {
        auto it =
            std::find_if(windows.begin(), windows.end(), [id](const Win& w) { return w.id == id; });
        if (it == windows.end())
            return;
        Win moved = std::move(*it);
        windows.erase(it);
        windows.push_back(std::move(moved));
    }

    void Raise(NativeWindowId id) {
        MoveToTop(id);
        if (Win* w = Find(id); w && w->mapped && w->windowSpec.kind == DisplayWindowKind::Titled)
            SDL_RaiseWindow(w->sdl);
        Restack();
    }

    void Paint(Win& w) {
        if (!w.mapped)
            return;
        SDL_Surface* surface = SDL_GetWindowSurface(w.sdl);
        if (!surface)
            return;
        int b = w.Border();
        if (b > 0)
            SDL_FillRect(surface, nullptr,
                         SDL_MapRGB(surface->format, kFloatingBorderColor.red,
                                    kFloatingBorderColor.green, kFloatingBorderColor.blue));
        SDL_Rect content{b, b, w.width, w.height};
        const DisplayFrame& f = w.frame;
        if (!f.pixels || f.width < w.width || f.height < w.height)
            SDL_FillRect(surface, &content,
                         SDL_MapRGB(surface->format, kUnpaintedColor.red, kUnpaintedColor.green,
                                    kUnpaintedColor.blue));
        if (f.pixels) {
            // The frame's xRGB rows are SDL's RGB888; when the window surface has that
            // format too the blit is one copy per row.
            SDL_Surface* from =
                SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8*>(f.pixels->data()), f.width,
                                                   f.height, 32, f.stride, SDL_PIXELFORMAT_RGB888);
            if (from) {
                SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
                SDL_Rect src{0, 0, std::min(f.width, w.width), std::min(f.height, w.height)};
                SDL_Rect dst{b, b, src.w, src.h};
                SDL_BlitSurface(from, &src, surface, &dst);
                SDL_FreeSurface(from);
            }
        }
        SDL_UpdateWindowSurface(w.sdl);
        if (f.pixels && firstFrame == 0)
            firstFrame = std::max<bigtime_t>(system_time() - initStart, 1);
    }

    // Maps or unmaps the native window to match what the toolkit asked for: a window
    // that is 0 pixels in either direction cannot exist natively, so it stays unmapped.
    void UpdateMapping(Win& w) {
        bool want = w.wanted && w.width > 0 && w.height > 0 && w.sdl;
        if (want && !w.mapped) {
            SDL_ShowWindow(w.sdl);
            w.mapped = true;
            if (w.windowSpec.kind == DisplayWindowKind::Floating) {
                // Without a window manager SDL hands the keyboard focus to every window
                // it shows; a pop-up must never hold it, so give it straight back.
                if (Win* a = Find(active))
                    Focus(*a);
            }
            Raise(w.id);
            if (Win* again = Find(w.id))
                Paint(*again);
        } else if (!want && w.mapped) {
            SDL_HideWindow(w.sdl);
            w.mapped = false;
            if (hover == w.id)
                SetHover(0);
            if (capture == w.id)
                capture = 0;
        } else if (want && w.windowSpec.kind == DisplayWindowKind::Floating) {
            Restack();
        }
    }

    void PassFocus() {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (CanActivate(*it)) {
                NativeWindowId id = it->id;
                Focus(*it);
                SetActive(id);
                return;
            }
        }
        SetActive(0);
    }

    void Key(const std::string& bytes, int32 scancode, DisplayEvent::Type type, NativeWindowId to) {
        Win* w = Find(to);
        if (!w || !TakesInput(*w))
            return;
        DisplayEvent e = MakeEvent(type, *w);
        e.bytes = bytes;
        e.key = scancode;
        // Scancodes name physical keys by their US meaning, whatever the layout.
        if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
            e.latin = char('a' + (scancode - SDL_SCANCODE_A));
        else if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
            e.latin = char('1' + (scancode - SDL_SCANCODE_1));
        else if (scancode == SDL_SCANCODE_0)
            e.latin = '0';
        Send(*w, e);
    }

    void KeyDown(const std::string& bytes, int32 scancode) {
        keysDown[scancode] = {active, bytes};
        Key(bytes, scancode, DisplayEvent::Type::KeyDown, active);
    }

    void Handle(const SDL_Event& ev) {
        switch (ev.type) {
        case SDL_QUIT: {
            std::function<void()> handler;
            {
                std::lock_guard guard(infoLock);
                handler = quitHandler;
            }
            if (handler)
                handler();
            break;
        }
        case SDL_WINDOWEVENT:
            HandleWindowEvent(ev.window);
            break;
        case SDL_MOUSEMOTION: {
            Win* w = FindSdlId(ev.motion.windowID);
            if (!w)
                break;
            int b = w->Border();
            pointer = BPoint(float(w->x - b + ev.motion.x), float(w->y - b + ev.motion.y));
            if (capture) {
                if (Win* c = Find(capture))
                    Send(*c, DisplayEvent::Type::MouseMoved);
                break;
            }
            SetHover(OwnerAt(w));
            if (Win* h = Find(hover))
                Send(*h, DisplayEvent::Type::MouseMoved);
            break;
        }
        case SDL_MOUSEBUTTONDOWN: {
            Win* w = FindSdlId(ev.button.windowID);
            if (!w)
                break;
            int b = w->Border();
            pointer = BPoint(float(w->x - b + ev.button.x), float(w->y - b + ev.button.y));
            bool first = buttons == 0;
            buttons |= ButtonBit(ev.button.button);
            if (first) {
                SetHover(OwnerAt(w));
                capture = hover;
            }
            Win* target = Find(capture);
            if (!target)
                break;
            NativeWindowId id = target->id;
            // Click to focus: with no window manager nobody else does it.
            if (CanActivate(*target) && active != id) {
                Raise(id);
                Focus(*Find(id));
                SetActive(id);
            }
            if (Win* t = Find(id)) {
                DisplayEvent e = MakeEvent(DisplayEvent::Type::MouseDown, *t);
                e.clicks = std::max<int32>(ev.button.clicks, 1);
                Send(*t, e);
            }
            break;
        }
        case SDL_MOUSEBUTTONUP: {
            Win* w = FindSdlId(ev.button.windowID);
            if (!w)
                break;
            int b = w->Border();
            pointer = BPoint(float(w->x - b + ev.button.x), float(w->y - b + ev.button.y));
            uint32 bit = ButtonBit(ev.button.button);
            if ((buttons & bit) == 0)
                break;
            buttons &= ~bit;
            if (Win* t = Find(capture ? capture : hover))
                Send(*t, DisplayEvent::Type::MouseUp);
            if (buttons == 0) {
                capture = 0;
                SetHover(OwnerAt(FindSdlId(ev.button.windowID)));
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (Win* t = Find(capture ? capture : hover)) {
                DisplayEvent e = MakeEvent(DisplayEvent::Type::MouseWheel, *t);
                float sign = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                e.wheelX = sign * ev.wheel.preciseX;
                // SDL counts away from the user as positive; the toolkit counts down.
                e.wheelY = -sign * ev.wheel.preciseY;
                Send(*t, e);
            }
            break;
        }
        case SDL_KEYDOWN: {
            modifiers = SdlKeys::Modifiers(ev.key.keysym.mod);
            int32 scancode = ev.key.keysym.scancode;
            std::string bytes = SdlKeys::ControlBytes(ev.key.keysym.sym);
            if (bytes.empty() && (ev.key.keysym.mod & (KMOD_CTRL | KMOD_ALT)))
                bytes = SdlKeys::ShortcutBytes(ev.key.keysym.sym);
            if (!bytes.empty())
                KeyDown(bytes, scancode);
            else
                textScancode = scancode;
            break;
        }
        case SDL_KEYUP: {
            modifiers = SdlKeys::Modifiers(ev.key.keysym.mod);
            auto it = keysDown.find(ev.key.keysym.scancode);
            if (it != keysDown.end()) {
                auto [to, bytes] = it->second;
                keysDown.erase(it);
                Key(bytes, ev.key.keysym.scancode, DisplayEvent::Type::KeyUp, to);
            }
            break;
        }
        case SDL_TEXTINPUT: {
            // Alt and Ctrl with a letter are shortcuts, already sent as key downs; the
            // text SDL also makes for Alt ones would type the letter a second time.
            if (SDL_GetModState() & (KMOD_ALT | KMOD_CTRL))
                break;
            std::vector<std::string> chars = display_shared::SplitCharacters(ev.text.text);
            if (chars.size() == 1 && textScancode >= 0) {
                KeyDown(chars[0], textScancode);
            } else {
                for (const std::string& c : chars) {
                    Key(c, 0, DisplayEvent::Type::KeyDown, active);
                    Key(c, 0, DisplayEvent::Type::KeyUp, active);
                }
            }
            textScancode = -1;
            break;
        }
        default:
            break;
        }
    }

    void HandleWindowEvent(const SDL_WindowEvent& ev) {
        Win* w = FindSdlId(ev.windowID);
        if (!w)
            return;
        int b = w->Border();
        // Nobody but this display moves or resizes a pop-up, and while it grows step by
        // step X reports sizes it has already left behind.
        bool ownGeometry = w->windowSpec.kind == DisplayWindowKind::Floating;
        switch (ev.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (TakesInput(*w))
                Send(*w, DisplayEvent::Type::CloseRequested);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focusChanged = true;
            break;
        case SDL_WINDOWEVENT_MOVED:
            if (ownGeometry)
                break;
            if (ev.data1 + b != w->x || ev.data2 + b != w->y) {
                w->x = ev.data1 + b;
                w->y = ev.data2 + b;
                Send(*w, DisplayEvent::Type::Moved);
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (ownGeometry)
                break;
            if (w->mapped && IsFixed(*w) &&
                (ev.data1 - 2 * b != w->width || ev.data2 - 2 * b != w->height)) {
                // Nothing enforces the size hints without a window manager, so a fixed
                // window that something resized goes back to its size.
                SDL_SetWindowSize(w->sdl, w->width + 2 * b, w->height + 2 * b);
                Paint(*w);
            } else if (w->mapped &&
                       (ev.data1 - 2 * b != w->width || ev.data2 - 2 * b != w->height)) {
                w->width = ev.data1 - 2 * b;
                w->height = ev.data2 - 2 * b;
                NativeWindowId id = w->id;
                Send(*w, DisplayEvent::Type::Resized);
                if (Win* again = Find(id))
                    Paint(*again);
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Paint(*w);
            break;
        default:
            break;
        }
    }

    // Runs when SDL's queue is empty: decisions that a burst of events could reverse are
    // made here, once the burst is over.
    void EndOfBatch() {
        if (focusChanged) {
            focusChanged = false;
            ReconcileFocus();
        }
        // A pointer that left for another program's window sends no motion outside
        // ours; SDL's own notion of the window under the pointer tells.
        if (hover && !capture) {
            Win* h = Find(hover);
            if (!h || SDL_GetMouseFocus() != h->sdl)
                SetHover(0);
        }
    }

    void ReconcileFocus() {
        Win* f = FindSdl(SDL_GetKeyboardFocus());
        if (!f) {
            SetActive(0);
            return;
        }
        if (f->windowSpec.kind == DisplayWindowKind::Floating) {
            if (Win* a = Find(active))
                Focus(*a);
            return;
        }
        if (!TakesInput(*f)) {
            for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
                if (it->mapped && it->windowSpec.kind == DisplayWindowKind::Modal) {
                    NativeWindowId id = it->id;
                    Focus(*it);
                    SetActive(id);
                    return;
                }
            }
            return;
        }
        SetActive(f->id);
    }

    // Requests, run on the display thread.

    void Create(NativeWindowId id, const DisplayWindowSpec& windowSpec,
                std::shared_ptr<DisplayEventSink> sink) {
        Win w;
        w.id = id;
        w.windowSpec = windowSpec;
        w.x = int(std::lround(windowSpec.frame.left));
        w.y = int(std::lround(windowSpec.frame.top));
        w.width = std::max(0, int(std::lround(windowSpec.frame.right - windowSpec.frame.left)) + 1);
        w.height =
            std::max(0, int(std::lround(windowSpec.frame.bottom - windowSpec.frame.top)) + 1);
        w.sink = std::move(sink);
        uint32 flags = SDL_WINDOW_HIDDEN;
        bool fixed = !windowSpec.resizable || windowSpec.kind == DisplayWindowKind::Modal;
        if (windowSpec.kind == DisplayWindowKind::Floating)
            flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_TOOLTIP | SDL_WINDOW_SKIP_TASKBAR;
        else if (!fixed)
            flags |= SDL_WINDOW_RESIZABLE;
        int b = w.Border();
        w.sdl =
            SDL_CreateWindow(windowSpec.title.c_str(), w.x - b, w.y - b,
                             std::max(w.width, 1) + 2 * b, std::max(w.height, 1) + 2 * b, flags);
        if (!w.sdl) {
            std::fprintf(stderr, "atomarium: cannot create a window: %s\n", SDL_GetError());
        } else {
            if (fixed && windowSpec.kind != DisplayWindowKind::Floating)
                FixSize(w);
            if (windowSpec.kind == DisplayWindowKind::Modal)
                if (Win* parent = Find(windowSpec.parent); parent && parent->sdl)
                    SDL_SetWindowModalFor(w.sdl, parent->sdl);
        }
        windows.push_back(std::move(w));
        Restack();
    }

    static bool IsFixed(const Win& w) {
        return w.windowSpec.kind != DisplayWindowKind::Floating &&
               (!w.windowSpec.resizable || w.windowSpec.kind == DisplayWindowKind::Modal);
    }

    static void FixSize(Win& w) {
        int width = std::max(w.width, 1), height = std::max(w.height, 1);
        SDL_SetWindowMaximumSize(w.sdl, 16384, 16384);
        SDL_SetWindowMinimumSize(w.sdl, width, height);
        SDL_SetWindowMaximumSize(w.sdl, width, height);
    }

    void Destroy(NativeWindowId id) {
        Win* w = Find(id);
        if (!w)
            return;
        bool wasActive = active == id;
        if (hover == id)
            hover = 0;
        if (capture == id)
            capture = 0;
        if (wasActive)
            active = 0;
        for (auto it = keysDown.begin(); it != keysDown.end();)
            it = it->second.first == id ? keysDown.erase(it) : std::next(it);
        if (w->sdl)
            SDL_DestroyWindow(w->sdl);
        windows.erase(std::find_if(windows.begin(), windows.end(),
                                   [id](const Win& x) { return x.id == id; }));
        if (wasActive)
            PassFocus();
    }

    void Show(NativeWindowId id) {
        Win* w = Find(id);
        if (!w || w->wanted)
            return;
        w->wanted = true;
        UpdateMapping(*w);
        w = Find(id);
        if (w && CanActivate(*w))
            SetActive(id);
    }

    void Hide(NativeWindowId id) {
        Win* w = Find(id);
        if (!w || !w->wanted)
            return;
        w->wanted = false;
        UpdateMapping(*w);
        if (active == id) {
            SetActive(0);
            PassFocus();
        }
    }

    void Move(NativeWindowId id, BPoint leftTop) {
        Win* w = Find(id);
        if (!w || !w->sdl)
            return;
        w->x = int(std::lround(leftTop.x));
        w->y = int(std::lround(leftTop.y));
        int b = w->Border();
        SDL_SetWindowPosition(w->sdl, w->x - b, w->y - b);
    }

    void Resize(NativeWindowId id, int width, int height) {
        Win* w = Find(id);
        if (!w || !w->sdl)
            return;
        w->width = std::max(width, 0);
        w->height = std::max(height, 0);
        if (w->width > 0 && w->height > 0) {
            bool fixed = !w->windowSpec.resizable || w->windowSpec.kind == DisplayWindowKind::Modal;
            if (fixed && w->windowSpec.kind != DisplayWindowKind::Floating)
                FixSize(*w);
            int b = w->Border();
            SDL_SetWindowSize(w->sdl, w->width + 2 * b, w->height + 2 * b);
        }
        UpdateMapping(*w);
        if (Win* again = Find(id))
            Paint(*again);
    }

    void Activate(NativeWindowId id) {
        Win* w = Find(id);
        if (!w || !CanActivate(*w))
            return;
        Raise(id);
        Focus(*Find(id));
        SetActive(id);
    }
};

std::unique_ptr<SdlDisplay> SdlDisplay::Open(std::string* error) {
    // SDL's video system and event queue belong to the whole process: two displays
    // would take each other's events.
    if (gOpen.exchange(true)) {
        if (error)
            *error = "cannot open a display: one is already open in this program";
        return nullptr;
    }
    // The X11 window class, by which desktops group the program's windows. SDL reads it
    // from the environment only; a class the user chose stays.
    setenv("SDL_VIDEO_X11_WMCLASS", "atomarium", 0);
    auto impl = std::make_unique<Impl>();
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    Impl* p = impl.get();
    impl->thread = std::thread([p, &started] { p->Main(started); });
    std::string problem = result.get();
    if (!problem.empty()) {
        impl->thread.join();
        gOpen = false;
        if (error)
            *error = problem;
        return nullptr;
    }
    return std::unique_ptr<SdlDisplay>(new SdlDisplay(std::move(impl)));
}

SdlDisplay::SdlDisplay(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}

SdlDisplay::~SdlDisplay() {
    // Xlib calls exit() on this display's own thread when the X server goes away. That
    // thread cannot wait for itself, and other threads may still post to the display,
    // so it is left as it is for the ending process.
    if (fImpl->thread.get_id() == std::this_thread::get_id()) {
        static_cast<void>(fImpl.release());
        return;
    }
    fImpl->stopping = true;
    fImpl->queue.Close();
    fImpl->thread.join();
    gOpen = false;
}

NativeWindowId SdlDisplay::CreateWindow(const DisplayWindowSpec& windowSpec,
                                        DisplayEventSink sink) {
    NativeWindowId id = fImpl->nextId++;
    auto shared = std::make_shared<DisplayEventSink>(std::move(sink));
    fImpl->Post([p = fImpl.get(), id, windowSpec, shared] { p->Create(id, windowSpec, shared); });
    return id;
}

void SdlDisplay::DestroyWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Destroy(id); });
}

void SdlDisplay::ShowWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Show(id); });
}

void SdlDisplay::HideWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Hide(id); });
}

void SdlDisplay::SetTitle(NativeWindowId id, const std::string& title) {
    fImpl->Post([p = fImpl.get(), id, title] {
        if (Impl::Win* w = p->Find(id)) {
            w->windowSpec.title = title;
            if (w->sdl)
                SDL_SetWindowTitle(w->sdl, title.c_str());
        }
    });
}

void SdlDisplay::MoveWindow(NativeWindowId id, BPoint leftTop) {
    fImpl->Post([p = fImpl.get(), id, leftTop] { p->Move(id, leftTop); });
}

void SdlDisplay::ResizeWindow(NativeWindowId id, int width, int height) {
    fImpl->Post([p = fImpl.get(), id, width, height] { p->Resize(id, width, height); });
}

void SdlDisplay::ActivateWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Activate(id); });
}

void SdlDisplay::RaiseWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Raise(id); });
}

void SdlDisplay::PresentFrame(NativeWindowId id, DisplayFrame frame) {
    fImpl->Post([p = fImpl.get(), id, frame = std::move(frame)] {
        if (Impl::Win* w = p->Find(id)) {
            w->frame = frame;
            p->Paint(*w);
        }
    });
}

BRect SdlDisplay::ScreenFrame() const {
    std::lock_guard guard(fImpl->infoLock);
    return fImpl->screen;
}

std::string SdlDisplay::ClipboardText() {
    auto read = [] {
        std::string text;
        if (char* t = SDL_GetClipboardText()) {
            text = t;
            SDL_free(t);
        }
        return text;
    };
    if (fImpl->OnThread())
        return read();
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = promise->get_future();
    if (!fImpl->queue.Post([promise, read] { promise->set_value(read()); }))
        return {};
    return result.get();
}

void SdlDisplay::SetClipboardText(const std::string& text) {
    fImpl->Post([text] { SDL_SetClipboardText(text.c_str()); });
}

void SdlDisplay::SetQuitHandler(std::function<void()> handler) {
    std::lock_guard guard(fImpl->infoLock);
    fImpl->quitHandler = std::move(handler);
}

bigtime_t SdlDisplay::FirstFrameLatency() const {
    return fImpl->firstFrame;
}

int SdlDisplay::ThreadId() const {
    return fImpl->threadId;
}
