/*
 * Runs the Wayland connection on a thread of its own and carries the toolkit's window calls over
 * to it. Public methods mostly post a closure that calls the method of Impl for it; that changes
 * the window model, brings the Wayland side into line and delivers the resulting events. Open
 * waits until Connect has succeeded or failed, after which Serve polls, dispatches and runs posted
 * work until it is told to stop, and Disconnect takes the parts down. What other threads touch
 * directly is little: the id counter, the outputs' screen and scales, and the locked link to frame
 * memory.
 */
#include "toolkit/display/wayland/WaylandDisplay.h"

#include "toolkit/display/DisplayServer.h"
#include "toolkit/display/wayland/WaylandBuffers.h"
#include "toolkit/display/wayland/WaylandClipboard.h"
#include "toolkit/display/wayland/WaylandContext.h"
#include "toolkit/display/wayland/WaylandDecorations.h"
#include "toolkit/display/wayland/WaylandFrameMemory.h"
#include "toolkit/display/wayland/WaylandOutputs.h"
#include "toolkit/display/wayland/WaylandRegistry.h"
#include "toolkit/display/wayland/WaylandSeat.h"
#include "toolkit/display/wayland/WaylandSurfaces.h"
#include "toolkit/display/wayland/WaylandTextInput.h"
#include "toolkit/kernel/SystemTime.h"

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>

namespace {

// libwayland's own messages (a protocol error's description, a missing XDG_RUNTIME_DIR)
// would go to stderr beside the program's one line about the failure; the latest is kept
// here instead and goes into that line.
std::mutex gWaylandLogLock;
// Guarded by gWaylandLogLock, and shared by the whole process, as libwayland's log handler is.
std::string gWaylandLog;

// Messages longer than 511 characters are cut. Trailing newlines and spaces go, so that the text
// can stand inside a line of the program's own.
void KeepWaylandMessage(const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    std::lock_guard guard(gWaylandLogLock);
    gWaylandLog = message;
}

std::string LastWaylandMessage() {
    std::lock_guard guard(gWaylandLogLock);
    return gWaylandLog;
}

} // namespace

// The connection, its thread and the requests of the windows; each concern of the
// protocol is a part of its own, made here and given the few others it talks to.
struct WaylandDisplay::Impl {
    using Model = WindowManagerModel;
    using Win = WaylandWindow;

    DisplayServer server;
    // Lets frame memory that outlives the display know it has gone.
    struct MemoryLink {
        std::mutex lock;
        Impl* impl = nullptr;
    };
    // The callback of each piece of frame memory holds a share of this link, so the lock and the
    // pointer can still be read after Impl has gone.
    std::shared_ptr<MemoryLink> memoryLink = std::make_shared<MemoryLink>();
    // Counting starts at 1 because 0 stands for no window, as in TextInputClient's windowOf.
    std::atomic<NativeWindowId> nextId{1};

    // Display thread only, but for the outputs' screen and scales.
    wl_display* display = nullptr;
    WaylandContext context;
    // These callbacks name outputs and seat, which are constructed after the registry, so they
    // must not run before Impl is complete. Connect calls Listen well after that.
    WaylandRegistry registry{{
        .outputAdded = [this](uint32 name, wl_output* output) { outputs.Add(name, output); },
        .globalRemoved = [this](uint32 name) { outputs.Remove(name); },
        .seatAdded = [this](wl_seat* bound) { seat.Listen(bound); },
    }};
    WaylandOutputs outputs{context, registry};
    WaylandClipboard clipboard{registry};
    WaylandSeat seat{context, registry, clipboard};
    WaylandBuffers buffers{context, registry, outputs};
    // The callback names surfaces, which is declared later because it takes a reference to
    // decorations in its turn. It may run only once both exist.
    WaylandDecorations decorations{context, seat,
                                   [this](WaylandWindow& w) { surfaces.Configured(w); }};
    WaylandSurfaces surfaces;

    explicit Impl(std::string desktopId)
        : surfaces(context, registry, outputs, buffers, decorations, seat, std::move(desktopId)) {}

    bool OnThread() const { return server.OnThread(); }

    void Post(std::function<void()> work) { server.Post(std::move(work)); }

    // A protocol error is told with its code, interface and object, such as "Wayland protocol
    // error 3 on xdg_surface@12", followed by libwayland's own message if one was kept. Other
    // failures are told by their errno text, with EPIPE in place of an error of 0.
    [[noreturn]] void Fatal() {
        int error = wl_display_get_error(display);
        if (error == EPROTO) {
            const wl_interface* interface = nullptr;
            uint32 objectId = 0;
            uint32 code = wl_display_get_protocol_error(display, &interface, &objectId);
            const std::string said = LastWaylandMessage();
            DisplayServer::Fatal("Wayland protocol error " + std::to_string(code) + " on " +
                                 (interface ? interface->name : "an unknown object") + "@" +
                                 std::to_string(objectId) + (said.empty() ? "" : ": ") + said);
        }
        DisplayServer::Fatal(std::string("lost the connection to the Wayland compositor: ") +
                             std::strerror(error ? error : EPIPE));
    }

    // Connects and learns what the compositor offers; an empty string on success.
    std::string Connect() {
        wl_log_set_handler_client(KeepWaylandMessage);
        {
            // A message left from an earlier attempt must not be taken for the reason of this one.
            std::lock_guard guard(gWaylandLogLock);
            gWaylandLog.clear();
        }
        display = wl_display_connect(nullptr);
        if (!display) {
            // Copied at once, since the calls below may change errno.
            const int failure = errno ? errno : ENOENT;
            const char* name = std::getenv("WAYLAND_DISPLAY");
            std::string why = LastWaylandMessage();
            // The seven characters of the prefix are dropped, as the text goes into the middle of
            // a sentence.
            if (why.rfind("error: ", 0) == 0)
                why.erase(0, 7);
            return std::string("cannot open a display: cannot connect to the Wayland compositor") +
                   (name ? std::string(" \"") + name + "\"" : std::string()) + ": " +
                   (why.empty() ? std::string(std::strerror(failure)) : why);
        }
        registry.Listen(display);
        // The first round trip lists the globals, the second brings what the bound ones
        // tell at once: the seat's devices, the outputs' modes and scales.
        if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0)
            return "cannot open a display: the Wayland compositor closed the connection";
        if (!registry.compositor || !registry.shm || !registry.wmBase)
            return "cannot open a display: the Wayland compositor offers no xdg-shell windows";
        // libdecor is started only when a window shows a frame of its own (see
        // WaylandSurfaces).
        decorations.Connect(display);
        // Text input is optional: without the manager or a seat the pointer stays null, which the
        // users of it here check for.
        if (registry.textInputManager && registry.seat)
            context.textInput = std::make_unique<WaylandTextInput>(
                registry.textInputManager, registry.seat, TextInputClient());
        // The outputs have told their modes and scales by now, so the scales are worked out before
        // Open returns.
        outputs.UpdateScales();
        return {};
    }

    void Disconnect() {
        // The windows are unmapped while the buffers, decorations and seat they use are still
        // there. The registry goes after the parts made from its globals, and the connection last
        // of all.
        clipboard.Destroy();
        for (auto& [id, w] : context.windows)
            surfaces.Unmap(*w);
        context.windows.clear();
        {
            // Frame memory that goes from now on has nothing to tell.
            std::lock_guard guard(memoryLink->lock);
            // Under the lock, a callback on another thread has either finished its post or will
            // find null. It is cleared before the buffers go, so that memory they release does not
            // call back into them.
            memoryLink->impl = nullptr;
        }
        buffers.Destroy();
        context.textInput.reset();
        seat.Destroy();
        outputs.Destroy();
        decorations.Destroy();
        registry.Destroy();
        // Sends the destroy requests still waiting in libwayland's buffer, which disconnecting
        // alone would not do.
        wl_display_flush(display);
        wl_display_disconnect(display);
        display = nullptr;
    }

    // The thread: connects, reports how that went, then serves until told to stop.
    void Main(std::promise<std::string>& started) {
        std::string problem = Connect();
        if (!problem.empty()) {
            // A connection that opened but lacks what is needed has to be closed here. When the
            // connecting itself failed, display is null and there is nothing to undo.
            if (display) {
                registry.Destroy();
                wl_display_disconnect(display);
                display = nullptr;
            }
            // The promise is a local of Open, which may return as soon as the value is set, so it
            // must not be touched after this.
            started.set_value(problem);
            return;
        }
        started.set_value({});
        Serve();
        // The queue is closed before its last run so that no work can slip in behind it. What was
        // posted earlier still runs with the connection open.
        server.Queue().Close();
        server.RunPending();
        Disconnect();
    }

    // A deadline of 0 means none and must not win as the smallest: with 0 from the clipboard, 500
    // from the seat and 300 from the surfaces, the result goes from 0 to 500 to 300.
    bigtime_t NextDeadline() const {
        bigtime_t next = clipboard.Deadline();
        for (const bigtime_t t : {seat.RepeatDeadline(), surfaces.AlertDeadline()})
            if (t && (!next || t < next))
                next = t;
        return next;
    }

    // Each turn sends what is queued, sleeps until the connection, a pipe, posted work or a
    // deadline wakes it, then handles these in that order. It returns only when a stop is wanted;
    // a broken connection ends the program through Fatal.
    void Serve() {
        const int fd = wl_display_get_fd(display);
        std::vector<pollfd> fds;
        for (;;) {
            // Reading can be prepared only while no events are queued, so those are dispatched
            // first. Once it succeeds, the turn must either read or cancel, which is why the ways
            // out below call wl_display_cancel_read.
            while (wl_display_prepare_read(display) != 0)
                if (wl_display_dispatch_pending(display) < 0)
                    Fatal();
            // Done after the dispatch that may have asked for it and before the flush, so that its
            // requests go out before the thread sleeps.
            if (const NativeWindowId alert = seat.TakeAlertToFront())
                surfaces.BringAlertToFront(alert, seat.KeyboardFocus());
            bool flushLater = false;
            if (wl_display_flush(display) < 0) {
                // EAGAIN means that the socket is full. The rest stays in libwayland's buffer, and
                // polling for POLLOUT wakes the loop when there is room again.
                if (errno != EAGAIN) {
                    wl_display_cancel_read(display);
                    Fatal();
                }
                flushLater = true;
            }
            fds.clear();
            // The connection must be the first entry: it is read as fds[0] below, and the
            // clipboard's transfers are counted from fds[1].
            fds.push_back({fd, short(POLLIN | (flushLater ? POLLOUT : 0)), 0});
            clipboard.AddPollFds(fds);
            bool woken = false;
            if (!server.Wait(fds, NextDeadline(), &woken)) {
                wl_display_cancel_read(display);
                Fatal();
            }
            if (fds[0].revents & POLLIN) {
                // This only reads events into their queue; the listeners run in
                // wl_display_dispatch_pending below.
                if (wl_display_read_events(display) < 0)
                    Fatal();
            } else {
                wl_display_cancel_read(display);
                // Looked at only without POLLIN: while there is input, the read takes what the
                // compositor sent before closing and reports a failure itself.
                if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                    Fatal();
            }
            if (wl_display_dispatch_pending(display) < 0)
                Fatal();
            if (woken) {
                // Posted work runs before the stop is looked at, so requests made just before it
                // are still carried out.
                server.RunPending();
                if (server.StopWanted())
                    return;
            }
            // Taken after the dispatch and the posted work, so that time spent in them counts
            // towards the deadlines.
            const bigtime_t now = system_time();
            // With two transfers polled, fds holds three entries and this passes the last two.
            clipboard.Continue(fds.data() + 1, fds.size() - 1, now);
            seat.RepeatIfDue(now);
            surfaces.ShowAlertAnewIfDue(now);
        }
    }

    // Input: an input method, through the compositor.

    WaylandTextInput::Client TextInputClient() {
        // The text input knows surfaces and the display knows window ids; these callbacks
        // translate between them. They capture this, so the text input must go before Impl does,
        // which Disconnect sees to.
        WaylandTextInput::Client client;
        client.windowOf = [this](wl_surface* surface) -> NativeWindowId {
            Win* w = context.FindSurface(surface);
            return w ? w->id : 0;
        };
        client.preedit = [this](NativeWindowId id, const std::string& text, int32 cursor) {
            SendText(id, DisplayEvent::Type::TextPreedit, text, cursor);
        };
        // A commit has no preedit cursor, so -1 is passed for it.
        client.commit = [this](NativeWindowId id, const std::string& text) {
            SendText(id, DisplayEvent::Type::TextCommit, text, -1);
        };
        client.deliver = [this] { context.Deliver(); };
        return client;
    }

    // Text goes to a window that takes input, as keys do; the end of a preedit reaches
    // the window that showed it whatever has happened since.
    void SendText(NativeWindowId id, DisplayEvent::Type type, const std::string& text,
                  int32 cursor) {
        // The window may have been destroyed since the input method began, in which case its text
        // is dropped.
        const Model::Window* m = context.model.Find(id);
        if (!m || (!text.empty() && !context.model.TakesInput(*m)))
            return;
        DisplayEvent e;
        e.bytes = text;
        e.preeditCursor = cursor;
        context.model.Send(*m, context.model.KeyEvent(type, *m, std::move(e)));
    }

    // Requests, run on the display thread.

    // The caret in the surface's coordinates, where a pop-up's border comes first.
    void SetTextInput(NativeWindowId id, const DisplayTextInput& state) {
        const Model::Window* m = context.model.Find(id);
        if (!context.textInput || !m)
            return;
        // For a border of 1 and a caret from 10.4 to 11.2, x is 10 + 1 = 11 and the width is 12 -
        // 10 + 1 = 3. Rounding outwards covers each pixel touched, and the 1 is added because both
        // edges belong to the rectangle. An inverted rectangle gives a width or height of 0 at
        // least, never a negative one.
        const int b = m->Border();
        const BRect& c = state.caret;
        WaylandTextInput::Caret caret;
        caret.x = int(std::floor(c.left)) + b;
        caret.y = int(std::floor(c.top)) + b;
        caret.width = std::max(int(std::ceil(c.right)) - int(std::floor(c.left)) + 1, 0);
        caret.height = std::max(int(std::ceil(c.bottom)) - int(std::floor(c.top)) + 1, 0);
        context.textInput->SetWanted(id, state.enabled, caret, state.field);
        // Deliver also tells the text input which window is active, so the new wish is weighed
        // against the current focus.
        context.Deliver();
    }

    // Makes the window known to the model and gives it its Wayland side, but maps nothing: that
    // waits for Show.
    void Create(NativeWindowId id, const DisplayWindowSpec& windowSpec, DisplayEventSink sink) {
        context.model.Add(id, windowSpec, std::move(sink));
        auto w = std::make_unique<Win>();
        // Callbacks from libdecor are handed only the window, and find the part to call through
        // pointers such as these.
        w->surfaceOwner = &surfaces;
        w->bufferOwner = &buffers;
        w->decorationOwner = &decorations;
        w->id = id;
        context.windows[id] = std::move(w);
        // Comes last, as the new window has to be in both the model and the map to be given its
        // scale.
        outputs.UpdateScales();
    }

    void Destroy(NativeWindowId id) {
        Win* w = context.NativeOf(id);
        if (!w)
            return;
        // Unmapped first, while the model still has the window's entry. After the erase below w
        // dangles, so the remaining steps go by the id.
        surfaces.Unmap(*w);
        if (context.textInput)
            context.textInput->SurfaceGone(id, true);
        context.windows.erase(id);
        seat.WindowGone(id);
        context.model.Remove(id);
        // Removing the window may change which one is active, so the seat is asked only after the
        // model has settled. The events go out last, when no part refers to the window any more.
        seat.FollowKeyboardFocus();
        outputs.Forget(id);
        context.Deliver();
    }

    void Show(NativeWindowId id) {
        // The model decides whether there is anything to do. The surface is mapped before Deliver,
        // so the Wayland side has caught up when the sinks hear of it.
        if (!context.model.Show(id))
            return;
        if (Win* w = context.NativeOf(id))
            surfaces.Map(*w);
        context.Deliver();
    }

    void Hide(NativeWindowId id) {
        if (!context.model.Hide(id))
            return;
        if (Win* w = context.NativeOf(id))
            surfaces.Unmap(*w);
        // As in Destroy, the seat follows once the window is off the screen, and the events come
        // after.
        seat.FollowKeyboardFocus();
        context.Deliver();
    }

    void SetTitle(NativeWindowId id, const std::string& title) {
        // The model keeps the title for a window that is not mapped yet.
        context.model.SetTitle(id, title);
        if (Win* w = context.NativeOf(id))
            surfaces.ApplyTitle(*w);
    }

    void Move(NativeWindowId id, BPoint leftTop) {
        const Model::Window* m = context.model.Find(id);
        Win* w = context.NativeOf(id);
        if (!m || !w)
            return;
        // Rounds to the nearest pixel, halves away from zero: 10.5 becomes 11 and -10.5 becomes
        // -11. The comparison is made on the rounded values, so a move within the same pixel sends
        // nothing.
        const int x = int(std::lround(leftTop.x)), y = int(std::lround(leftTop.y));
        if (x == m->x && y == m->y)
            return;
        // The model changes first, as Moved is given only the window and not the new position.
        context.model.Move(id, x, y);
        surfaces.Moved(*w);
    }

    void Resize(NativeWindowId id, int width, int height) {
        const Model::Window* m = context.model.Find(id);
        Win* w = context.NativeOf(id);
        if (!m || !w)
            return;
        // Negative sizes become 0 before the comparison, so asking for -5 when the width is
        // already 0 counts as no change.
        width = std::max(width, 0);
        height = std::max(height, 0);
        if (width == m->width && height == m->height)
            return;
        context.model.Resize(id, width, height);
        surfaces.Resized(*w);
    }

    void Activate(NativeWindowId id) {
        // Wayland lets no client take the focus; among the program's own windows, while
        // one of them has it, the toolkit's choice stands.
        if (!seat.KeyboardFocus())
            return;
        context.model.Activate(id);
        context.Deliver();
    }

    void Present(NativeWindowId id, DisplayFrame frame) {
        // A frame may arrive after its window was destroyed; it is then let go.
        if (Win* w = context.NativeOf(id))
            buffers.Present(*w, std::move(frame));
    }
};

// Returns a display whose connection is up, or null with the reason in error when the caller gave
// one. Blocks until the display thread has reported.
std::unique_ptr<WaylandDisplay> WaylandDisplay::Open(std::string* error) {
    const DisplayIdentity identity = Display::Identity();
    auto impl = std::make_unique<Impl>(identity.desktopId);
    impl->context.model.SetApplicationName(identity.name);
    // Checked right after the server is made and before a thread runs, while errno can still tell
    // why it failed.
    if (!impl->server.Valid()) {
        if (error)
            *error = std::string("cannot open a display: ") + std::strerror(errno);
        return nullptr;
    }
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    Impl* p = impl.get();
    // The thread borrows the promise by reference, which holds because Open stays in result.get()
    // until the value is set.
    impl->server.Start([p, &started] { p->Main(started); });
    std::string problem = result.get();
    if (!problem.empty()) {
        // The thread runs on p, so it must be stopped before impl is freed on return.
        impl->server.Stop();
        if (error)
            *error = problem;
        return nullptr;
    }
    {
        // Set only once the display serves; until then frame memory would find nobody to tell.
        std::lock_guard guard(impl->memoryLink->lock);
        impl->memoryLink->impl = p;
    }
    return std::unique_ptr<WaylandDisplay>(new WaylandDisplay(std::move(impl)));
}

WaylandDisplay::WaylandDisplay(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}

WaylandDisplay::~WaylandDisplay() {
    // Makes Serve return and Main disconnect. It must come before fImpl is freed, since the thread
    // and the posted closures hold plain pointers to it.
    fImpl->server.Stop();
}

NativeWindowId WaylandDisplay::CreateWindow(const DisplayWindowSpec& windowSpec,
                                            DisplayEventSink sink) {
    // The id can be used at once, although the window is made later: the other requests for it are
    // posted as well, behind its Create.
    NativeWindowId id = fImpl->nextId++;
    // The scale is known before the window is made on the display thread, so that a
    // first frame drawn at once is drawn at it.
    fImpl->outputs.SetInitialScale(id, windowSpec);
    // The spec is copied, as the caller's may be gone when the work runs. The closure is mutable
    // so that the sink can be moved on.
    fImpl->Post([p = fImpl.get(), id, windowSpec, sink = std::move(sink)]() mutable {
        p->Create(id, windowSpec, std::move(sink));
    });
    return id;
}

void WaylandDisplay::DestroyWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Destroy(id); });
}

void WaylandDisplay::ShowWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Show(id); });
}

void WaylandDisplay::HideWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Hide(id); });
}

void WaylandDisplay::SetTitle(NativeWindowId id, const std::string& title) {
    fImpl->Post([p = fImpl.get(), id, title] { p->SetTitle(id, title); });
}

void WaylandDisplay::MoveWindow(NativeWindowId id, BPoint leftTop) {
    fImpl->Post([p = fImpl.get(), id, leftTop] { p->Move(id, leftTop); });
}

void WaylandDisplay::ResizeWindow(NativeWindowId id, int width, int height) {
    fImpl->Post([p = fImpl.get(), id, width, height] { p->Resize(id, width, height); });
}

void WaylandDisplay::ActivateWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Activate(id); });
}

void WaylandDisplay::RaiseWindow(NativeWindowId id) {
    // Only the model hears of it, as xdg-shell has no request by which a client raises its window.
    fImpl->Post([p = fImpl.get(), id] { p->context.model.Raise(id); });
}

void WaylandDisplay::SetPointerShape(NativeWindowId id, DisplayPointerShape shape) {
    fImpl->Post([p = fImpl.get(), id, shape] { p->seat.SetPointerShape(id, shape); });
}

void WaylandDisplay::SetTextInput(NativeWindowId id, const DisplayTextInput& state) {
    fImpl->Post([p = fImpl.get(), id, state] { p->SetTextInput(id, state); });
}

// The callback tells the buffers that a piece of memory is going, on whichever thread that
// happens. If no shared memory can be had, the base class provides the memory instead.
std::shared_ptr<FrameMemory> WaylandDisplay::NewFrameMemory(NativeWindowId id, size_t size) {
    auto gone = [link = fImpl->memoryLink](WaylandFrameMemory::Attachment* a) {
        // Held through the post, so that the display cannot leave between the look at the pointer
        // and its use.
        std::unique_lock guard(link->lock);
        Impl* p = link->impl;
        if (!p)
            return;
        if (!p->OnThread()) {
            p->Post([p, a] { p->buffers.Forget(a); });
            return;
        }
        // On the display thread the display cannot go meanwhile; forgetting may let go of
        // more memory, which takes the lock again.
        guard.unlock();
        p->buffers.Forget(a);
    };
    if (std::shared_ptr<WaylandFrameMemory> memory = WaylandFrameMemory::Create(size, gone))
        return memory;
    return Display::NewFrameMemory(id, size);
}

void WaylandDisplay::PresentFrame(NativeWindowId id, DisplayFrame frame) {
    fImpl->Post([p = fImpl.get(), id, frame = std::move(frame)] { p->Present(id, frame); });
}

BRect WaylandDisplay::ScreenFrame() const {
    return fImpl->outputs.Screen();
}

// The callback is shared with the posted closure so that it is still at hand when the post is
// refused. It then runs at once on the caller's thread with nullopt, and a waiting caller is not
// left hanging.
void WaylandDisplay::RequestClipboardText(std::function<void(std::optional<std::string>)> done) {
    auto shared =
        std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
    if (!fImpl->server.Post(
            [p = fImpl.get(), shared] { p->clipboard.Request(std::move(*shared)); }))
        (*shared)(std::nullopt);
}

std::string WaylandDisplay::ClipboardText() {
    // Waiting here would stop the very loop that brings the text, so the display thread gets only
    // what the program itself offers.
    if (fImpl->OnThread())
        return fImpl->clipboard.OwnText() ? *fImpl->clipboard.OwnText() : std::string();
    // std::function needs a callable that can be copied and a promise cannot be, hence the shared
    // pointer.
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = promise->get_future();
    RequestClipboardText([promise](std::optional<std::string> text) {
        // No text and an empty text both come out as an empty string.
        promise->set_value(text.value_or(std::string()));
    });
    return result.get();
}

void WaylandDisplay::SetClipboardText(const std::string& text) {
    // The serial is read when the work runs, on the display thread that owns the seat, and not
    // when the caller asks.
    fImpl->Post([p = fImpl.get(), text] { p->clipboard.Set(text, p->seat.LastSerial()); });
}

void WaylandDisplay::SetPrimarySelection(const std::string& text) {
    fImpl->Post([p = fImpl.get(), text] { p->clipboard.SetPrimary(text, p->seat.LastSerial()); });
}

void WaylandDisplay::RequestPrimarySelection(std::function<void(std::optional<std::string>)> done) {
    auto shared =
        std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
    // A refused post is answered with nullopt on the spot, as in RequestClipboardText.
    if (!fImpl->server.Post(
            [p = fImpl.get(), shared] { p->clipboard.RequestPrimary(std::move(*shared)); }))
        (*shared)(std::nullopt);
}

PixelScale WaylandDisplay::WindowScale(NativeWindowId id) const {
    // Answered without the queue. CreateWindow sets an initial scale before it posts, so there is
    // one even if Create has not run yet.
    return fImpl->outputs.WindowScale(id);
}
