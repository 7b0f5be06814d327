#include "toolkit/display/wayland/WaylandDisplay.h"

#include "toolkit/display/CursorImage.h"
#include "toolkit/display/DisplayLook.h"
#include "toolkit/display/DisplayServer.h"
#include "toolkit/display/DisplayShared.h"
#include "toolkit/display/LaunchToken.h"
#include "toolkit/display/RequestQueue.h"
#include "toolkit/display/WindowManagerModel.h"
#include "toolkit/display/XkbKeyboard.h"
#include "toolkit/display/wayland/PipeTransfer.h"
#include "toolkit/display/wayland/WaylandFrameMemory.h"
#include "toolkit/display/wayland/WaylandTextInput.h"
#include "toolkit/kernel/SystemTime.h"
#include "toolkit/support/InterfaceDefs.h"

#include "text-input-unstable-v3-client.h"
#include "xdg-activation-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

#include <libdecor.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// How long a clipboard owner may stay silent before a paste gives up.
constexpr bigtime_t kClipboardPatience = 1'000'000;
// Damage rectangles a commit names at most; beyond, it names the box around them.
constexpr size_t kMostDamageRects = 16;

const char* const kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT",
                                  "STRING"};

// libwayland's own messages (a protocol error's description, a missing XDG_RUNTIME_DIR)
// would go to stderr beside the program's one line about the failure; the latest is kept
// here instead and goes into that line.
std::mutex gWaylandLogLock;
std::string gWaylandLog;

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

// A frame's pixels in memory that the compositor reads: one shared-memory pool and
// buffer of its own, so that it can be freed alone when the window's size changes.
struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    uint8* data = nullptr;
    size_t size = 0;
    int width = 0, height = 0, stride = 0;
    bool busy = false; // the compositor still reads it

    ~ShmBuffer() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (data)
            munmap(data, size);
    }
};

} // namespace

// What the compositor knows a window's frame memory by: a pool over the memory's file and
// a buffer of the frame's size in it. Display thread only.
struct WaylandFrameMemory::Attachment {
    WaylandDisplay::Impl* owner = nullptr;
    wl_shm_pool* pool = nullptr;
    wl_buffer* buffer = nullptr;
    int width = 0, height = 0, stride = 0;
    // The compositor may read the buffer: from its attach until its release.
    bool busy = false;
    NativeWindowId heldBy = 0; // the window whose surface it was attached to

    ~Attachment() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pool)
            wl_shm_pool_destroy(pool);
    }
};

struct WaylandDisplay::Impl {
    using Model = WindowManagerModel;

    // A window's Wayland side; where it stands and what it may do is in the model.
    struct Win {
        Impl* owner = nullptr;
        NativeWindowId id = 0;
        bool configured = false; // the compositor has configured the role: buffers may go
        DisplayFrame frame;
        std::vector<BRect> damage; // content changed since the last commit
        bool fullDamage = true;    // the next commit replaces everything
        bool paintWaiting = false; // a paint waits for the frame callback or a buffer

        wl_surface* surface = nullptr;
        xdg_surface* xdgSurface = nullptr;
        xdg_toplevel* toplevel = nullptr;
        xdg_popup* popup = nullptr;
        zxdg_toplevel_decoration_v1* decoration = nullptr;
        // With client-side decorations libdecor owns xdgSurface and toplevel.
        libdecor_frame* decorFrame = nullptr;
        bool decorationsShown = false; // libdecor draws a title bar and shadow around it
        bool decorActivated = false;   // libdecor's last configure had the window active
        wl_callback* frameCallback = nullptr;
        std::vector<std::unique_ptr<ShmBuffer>> buffers;
        // Frames attached as they are, which the window may not draw into again until the
        // compositor releases them.
        struct Held {
            WaylandFrameMemory::Attachment* attachment;
            std::shared_ptr<const FrameMemory> frame;
        };
        std::vector<Held> held;
        std::vector<wl_output*> entered; // the outputs the surface is on
        bool placed = false;             // it has been on an output
        int committedScale = 1;
        int configuredWidth = 0, configuredHeight = 0;
        // The last configure was fullscreen, maximized or tiled: its size bounds the
        // window geometry.
        bool bounded = false;
        int geometryWidth = 0, geometryHeight = 0; // as last set

        bool Mapped() const { return surface != nullptr; }
    };

    struct Output {
        wl_output* output = nullptr;
        uint32 name = 0;
        int scale = 1;
        int width = 0, height = 0;
    };

    DisplayServer server;
    // Lets frame memory that outlives the display know it has gone.
    struct MemoryLink {
        std::mutex lock;
        Impl* impl = nullptr;
    };
    std::shared_ptr<MemoryLink> memoryLink = std::make_shared<MemoryLink>();
    std::atomic<NativeWindowId> nextId{1};
    // The desktop entry's id, by which the shell finds the program's name and icon.
    std::string desktopId;

    mutable std::mutex infoLock; // guards the three below, read from other threads
    BRect screen{0, 0, 1023, 767};
    std::map<NativeWindowId, int> scales; // each window's scale, as UpdateScales set it
    int defaultScale = 1;                 // for a window not placed on an output yet

    // Display thread only.
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    // The attachments of frame memory that is still there.
    std::set<WaylandFrameMemory::Attachment*> attachments;
    xdg_wm_base* wmBase = nullptr;
    uint32 wmBaseVersion = 0;
    zxdg_decoration_manager_v1* decorationManager = nullptr;
    libdecor* decor = nullptr; // where the compositor draws no title bars
    wl_seat* seat = nullptr;
    wl_pointer* pointerDevice = nullptr;
    wl_keyboard* keyboardDevice = nullptr;
    wl_data_device_manager* dataDeviceManager = nullptr;
    wl_data_device* dataDevice = nullptr;
    std::vector<Output> outputs;
    // Where the compositor relays an input method.
    zwp_text_input_manager_v3* textInputManager = nullptr;
    std::unique_ptr<WaylandTextInput> textInput;
    // Where the compositor takes the launcher's activation token.
    xdg_activation_v1* activation = nullptr;

    Model model;
    Model::Outbox out; // events the model made, delivered by Deliver()
    std::map<NativeWindowId, std::unique_ptr<Win>> natives;
    NativeWindowId keyboardFocus = 0;  // the window whose surface has the compositor's focus
    bool keyboardOnDecoration = false; // the focus is on a surface of libdecor's frame
    Win* pointerWindow = nullptr;      // the window whose surface the pointer is over
    uint32 lastSerial = 0; // of the latest input event, which selections and cursors need

    XkbKeyboard keyboard;
    // Keys held down, for repeating: what they type and the window they went to.
    struct KeyDown {
        NativeWindowId to = 0;
        std::string bytes;
        char latin = 0;
    };
    std::map<uint32, KeyDown> keysDown;
    int32 repeatRate = 25, repeatDelay = 600;
    uint32 repeatKey = 0;
    bool repeating = false;
    bigtime_t nextRepeat = 0;

    // A pointer shape's cursor at one whole buffer scale, made on first use.
    struct CursorLook {
        wl_surface* surface = nullptr; // null when neither the theme nor the library has it
        wl_buffer* buffer = nullptr;   // read alone from the theme; null for the library's own
        int32 hotX = 0, hotY = 0;      // in the surface's (logical) pixels
    };
    std::map<std::pair<DisplayPointerShape, int>, CursorLook> cursorLooks;
    std::map<int, wl_cursor_theme*> cursorThemes;                // the library's, by pixel size
    std::map<NativeWindowId, DisplayPointerShape> pointerShapes; // arrow where absent
    uint32 pointerEnterSerial = 0;

    // The clipboard.
    std::map<wl_data_offer*, std::vector<std::string>> offers;
    wl_data_offer* selection = nullptr;
    wl_data_source* ownSource = nullptr;
    std::shared_ptr<const std::string> ownText;
    std::vector<std::unique_ptr<PipeTransfer>> transfers;

    bool OnThread() const { return server.OnThread(); }

    void Post(std::function<void()> work) { server.Post(std::move(work)); }

    // Hands the model's events to the windows. Sinks only post messages, so nothing
    // comes back into the display from here. The text input follows the active window
    // first, as the model may just have moved it.
    void Deliver() {
        if (textInput)
            textInput->SetActive(model.Active());
        Model::Deliver(out);
    }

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

    // Start-up.

    static void Global(void* data, wl_registry* registry, uint32 name, const char* interface,
                       uint32 version) {
        Impl* p = static_cast<Impl*>(data);
        const std::string iface = interface;
        if (iface == wl_compositor_interface.name) {
            p->compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
        } else if (iface == wl_shm_interface.name) {
            p->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (iface == xdg_wm_base_interface.name) {
            p->wmBaseVersion = std::min(version, 3u);
            p->wmBase = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, p->wmBaseVersion));
            xdg_wm_base_add_listener(p->wmBase, &kWmBaseListener, p);
        } else if (iface == zxdg_decoration_manager_v1_interface.name) {
            p->decorationManager = static_cast<zxdg_decoration_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
        } else if (iface == wl_seat_interface.name && !p->seat) {
            p->seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
            wl_seat_add_listener(p->seat, &kSeatListener, p);
        } else if (iface == wl_output_interface.name) {
            Output o;
            o.name = name;
            o.output = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
            p->outputs.push_back(o);
            wl_output_add_listener(o.output, &kOutputListener, p);
        } else if (iface == zwp_text_input_manager_v3_interface.name) {
            p->textInputManager = static_cast<zwp_text_input_manager_v3*>(
                wl_registry_bind(registry, name, &zwp_text_input_manager_v3_interface, 1));
        } else if (iface == xdg_activation_v1_interface.name) {
            p->activation = static_cast<xdg_activation_v1*>(
                wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
        } else if (iface == wl_data_device_manager_interface.name) {
            p->dataDeviceManager = static_cast<wl_data_device_manager*>(wl_registry_bind(
                registry, name, &wl_data_device_manager_interface, std::min(version, 3u)));
        }
    }

    static void GlobalRemove(void* data, wl_registry*, uint32 name) {
        Impl* p = static_cast<Impl*>(data);
        auto it = std::find_if(p->outputs.begin(), p->outputs.end(),
                               [name](const Output& o) { return o.name == name; });
        if (it == p->outputs.end())
            return;
        for (auto& [id, w] : p->natives)
            std::erase(w->entered, it->output);
        wl_output_destroy(it->output);
        p->outputs.erase(it);
        p->UpdateScales();
    }

    static const wl_registry_listener kRegistryListener;

    static const xdg_wm_base_listener kWmBaseListener;

    static const wl_output_listener kOutputListener;

    Output* FindOutput(wl_output* output) {
        for (Output& o : outputs)
            if (o.output == output)
                return &o;
        return nullptr;
    }

    // The screen reported to the toolkit: the output the first window is on, else the
    // first output.
    void UpdateScreen() {
        const Output* chosen = nullptr;
        for (const Model::Window& m : model.Windows())
            if (Win* w = NativeOf(m.id))
                for (wl_output* o : w->entered)
                    if (!chosen)
                        chosen = FindOutput(o);
        if (!chosen && !outputs.empty())
            chosen = &outputs.front();
        if (chosen && chosen->width > 0 && chosen->height > 0) {
            std::lock_guard guard(infoLock);
            screen = BRect(0, 0, float(chosen->width / chosen->scale - 1),
                           float(chosen->height / chosen->scale - 1));
        }
    }

    // The scales. A window draws at the largest scale of the outputs its surface is on,
    // so that it is sharp on each; one that has not been on an output yet at the largest
    // of all. Pop-ups and alerts follow the window they belong to (the model sees to
    // that). A shown window whose scale changed is told by a resize to its own size
    // (the model sends it once the scales are known), after which it draws at the new
    // scale.
    void UpdateScales() {
        UpdateScreen();
        int fallback = 1;
        for (const Output& o : outputs)
            fallback = std::max(fallback, o.scale);
        fallback = std::clamp(fallback, 1, 3);
        model.SetDefaultScale(fallback);
        std::vector<NativeWindowId> ids;
        for (const Model::Window& m : model.Windows())
            ids.push_back(m.id);
        for (NativeWindowId id : ids) {
            const Model::Window* m = model.Find(id);
            Win* w = NativeOf(id);
            if (!m || !w ||
                (m->windowSpec.kind != DisplayWindowKind::Titled &&
                 model.Find(m->windowSpec.parent)))
                continue; // it follows its parent
            int scale = 0;
            for (wl_output* o : w->entered)
                if (const Output* output = FindOutput(o))
                    scale = std::max(scale, output->scale);
            // An alert of no window in particular stands over the front one.
            if (scale == 0 && !w->placed)
                scale = m->IsModal() && model.FrontWindow()
                            ? model.Scale(model.FrontWindow()).Whole()
                            : fallback;
            if (scale > 0)
                model.SetScale(id, std::clamp(scale, 1, 3), out);
        }
        {
            std::lock_guard guard(infoLock);
            defaultScale = fallback;
            for (const Model::Window& m : model.Windows())
                scales[m.id] = m.scale.Whole();
        }
        Deliver();
    }

    // Connects and learns what the compositor offers; an empty string on success.
    std::string Connect() {
        wl_log_set_handler_client(KeepWaylandMessage);
        {
            std::lock_guard guard(gWaylandLogLock);
            gWaylandLog.clear();
        }
        display = wl_display_connect(nullptr);
        if (!display) {
            const int failure = errno ? errno : ENOENT;
            const char* name = std::getenv("WAYLAND_DISPLAY");
            std::string why = LastWaylandMessage();
            if (why.rfind("error: ", 0) == 0)
                why.erase(0, 7);
            return std::string("cannot open a display: cannot connect to the Wayland compositor") +
                   (name ? std::string(" \"") + name + "\"" : std::string()) + ": " +
                   (why.empty() ? std::string(std::strerror(failure)) : why);
        }
        registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &kRegistryListener, this);
        // The first round trip lists the globals, the second brings what the bound ones
        // tell at once: the seat's devices, the outputs' modes and scales.
        if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0)
            return "cannot open a display: the Wayland compositor closed the connection";
        if (!compositor || !shm || !wmBase)
            return "cannot open a display: the Wayland compositor offers no xdg-shell windows";
        // Toplevels are framed by libdecor. Where the compositor offers xdg-decoration,
        // libdecor asks it for title bars of its own and draws them itself, in the style
        // of the desktop's plugin, whenever the compositor answers that the client should,
        // at the first configure or at any later one (sway's `border csd`, say); a window
        // that asked for server-side decorations itself would be left bare then. Without
        // xdg-decoration libdecor always draws them, or leaves the windows bare if it has
        // no plugin. libdecor finishes starting up on a round trip of its own; until then
        // the frames it makes have no xdg_surface, which pop-ups need of their parent.
        // Only if libdecor cannot start do toplevels ask for server-side decorations
        // directly.
        decor = libdecor_new(display, &kDecorInterface);
        if (decor && wl_display_roundtrip(display) < 0)
            return "cannot open a display: the Wayland compositor closed the connection";
        if (textInputManager && seat)
            textInput =
                std::make_unique<WaylandTextInput>(textInputManager, seat, TextInputClient());
        UpdateScales();
        return {};
    }

    void Disconnect() {
        transfers.clear();
        for (auto& [id, w] : natives)
            Unmap(*w);
        natives.clear();
        {
            // Frame memory that goes from now on has nothing to tell.
            std::lock_guard guard(memoryLink->lock);
            memoryLink->impl = nullptr;
        }
        for (WaylandFrameMemory::Attachment* a : attachments)
            delete a;
        attachments.clear();
        for (auto& [offer, types] : offers)
            wl_data_offer_destroy(offer);
        offers.clear();
        if (ownSource)
            wl_data_source_destroy(ownSource);
        textInput.reset();
        if (textInputManager)
            zwp_text_input_manager_v3_destroy(textInputManager);
        if (dataDevice)
            wl_data_device_destroy(dataDevice);
        for (auto& [key, look] : cursorLooks) {
            if (look.surface)
                wl_surface_destroy(look.surface);
            if (look.buffer)
                wl_buffer_destroy(look.buffer);
        }
        for (auto& [size, theme] : cursorThemes)
            wl_cursor_theme_destroy(theme);
        if (pointerDevice)
            wl_pointer_destroy(pointerDevice);
        if (keyboardDevice)
            wl_keyboard_destroy(keyboardDevice);
        if (seat)
            wl_seat_destroy(seat);
        for (Output& o : outputs)
            wl_output_destroy(o.output);
        if (dataDeviceManager)
            wl_data_device_manager_destroy(dataDeviceManager);
        if (activation)
            xdg_activation_v1_destroy(activation);
        if (decor)
            libdecor_unref(decor);
        if (decorationManager)
            zxdg_decoration_manager_v1_destroy(decorationManager);
        if (wmBase)
            xdg_wm_base_destroy(wmBase);
        if (shm)
            wl_shm_destroy(shm);
        if (compositor)
            wl_compositor_destroy(compositor);
        if (registry)
            wl_registry_destroy(registry);
        wl_display_flush(display);
        wl_display_disconnect(display);
        display = nullptr;
    }

    // The thread: connects, reports how that went, then serves until told to stop.
    void Main(std::promise<std::string>& started) {
        std::string problem = Connect();
        if (!problem.empty()) {
            if (display) {
                if (registry)
                    wl_registry_destroy(registry);
                wl_display_disconnect(display);
                display = nullptr;
            }
            started.set_value(problem);
            return;
        }
        started.set_value({});
        Serve();
        server.Queue().Close();
        server.RunPending();
        Disconnect();
    }

    bigtime_t NextDeadline() const {
        bigtime_t next = 0;
        for (const auto& t : transfers)
            if (t->Deadline() && (!next || t->Deadline() < next))
                next = t->Deadline();
        if (repeating && (!next || nextRepeat < next))
            next = nextRepeat;
        return next;
    }

    void Serve() {
        const int fd = wl_display_get_fd(display);
        std::vector<pollfd> fds;
        for (;;) {
            while (wl_display_prepare_read(display) != 0)
                if (wl_display_dispatch_pending(display) < 0)
                    Fatal();
            bool flushLater = false;
            if (wl_display_flush(display) < 0) {
                if (errno != EAGAIN) {
                    wl_display_cancel_read(display);
                    Fatal();
                }
                flushLater = true;
            }
            fds.clear();
            fds.push_back({fd, short(POLLIN | (flushLater ? POLLOUT : 0)), 0});
            for (const auto& t : transfers)
                fds.push_back({t->Fd(), t->Events(), 0});
            bool woken = false;
            if (!server.Wait(fds, NextDeadline(), &woken)) {
                wl_display_cancel_read(display);
                Fatal();
            }
            if (fds[0].revents & POLLIN) {
                if (wl_display_read_events(display) < 0)
                    Fatal();
            } else {
                wl_display_cancel_read(display);
                if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                    Fatal();
            }
            if (wl_display_dispatch_pending(display) < 0)
                Fatal();
            if (woken) {
                server.RunPending();
                if (server.StopWanted())
                    return;
            }
            const bigtime_t now = system_time();
            // Transfers started above were not polled; they are tried on the next turn.
            const size_t polled = fds.size() - 1;
            for (size_t i = 0, f = 1; i < transfers.size() && f - 1 < polled; f++) {
                short revents = fds[f].revents;
                if ((revents || (transfers[i]->Deadline() && now >= transfers[i]->Deadline())) &&
                    transfers[i]->Continue(revents, now)) {
                    transfers.erase(transfers.begin() + long(i));
                    continue;
                }
                i++;
            }
            if (repeating && now >= nextRepeat)
                Repeat(now);
        }
    }

    // The windows.

    Win* NativeOf(NativeWindowId id) {
        auto it = natives.find(id);
        return it == natives.end() ? nullptr : it->second.get();
    }

    Win* FindSurface(wl_surface* surface) {
        if (!surface)
            return nullptr;
        for (auto& [id, w] : natives)
            if (w->surface == surface)
                return w.get();
        return nullptr;
    }

    // A compositor names only the program's own surfaces, so one that is no window's is a
    // surface of a frame libdecor draws (its title bar, say). libdecor tells nobody whose
    // frame it is: take the decorated window the compositor last configured as active.
    // The compositor sends that configure after the focus, so a press on another window's
    // title bar is put right when it comes (DecorConfigured).
    Win* DecorationOwner() {
        Win* only = nullptr;
        int decorated = 0;
        for (auto& [id, w] : natives) {
            if (!w->decorFrame)
                continue;
            if (w->decorActivated)
                return w.get();
            only = w.get();
            ++decorated;
        }
        return decorated == 1 ? only : nullptr;
    }

    // The window the compositor says the pointer is in, for the model: 0 when it is in
    // none of ours.
    std::optional<NativeWindowId> Over() const { return pointerWindow ? pointerWindow->id : 0; }

    // With no window of the program holding the compositor's keyboard focus, none of
    // them is active, whatever the toolkit last chose.
    void FollowKeyboardFocus() {
        if (!keyboardFocus)
            model.DeactivateAll(out);
    }

    // Surfaces.

    static const wl_surface_listener kSurfaceListener;

    static const xdg_surface_listener kXdgSurfaceListener;

    static const xdg_toplevel_listener kToplevelListener;

    static const xdg_popup_listener kPopupListener;

    static const zxdg_toplevel_decoration_v1_listener kDecorationListener;

    static libdecor_interface kDecorInterface;

    static libdecor_frame_interface kFrameInterface;

    // The size a decorated window's content takes: the configured one when the compositor
    // gave one, else its own; for a window whose size only the program sets, its own cut
    // to the bounds of a fullscreen, maximized or tiled state.
    void DecorConfigured(Win& w, libdecor_configuration* configuration) {
        TakeDecorRoles(w);
        const Model::Window* m = model.Find(w.id);
        if (!m)
            return;
        int width = 0, height = 0;
        const bool sized =
            libdecor_configuration_get_content_size(configuration, w.decorFrame, &width, &height) &&
            width > 0 && height > 0;
        libdecor_window_state states = LIBDECOR_WINDOW_STATE_NONE;
        libdecor_configuration_get_window_state(configuration, &states);
        const bool activated = states & LIBDECOR_WINDOW_STATE_ACTIVE;
        const bool newlyActivated = activated && !w.decorActivated;
        w.decorActivated = activated;
        const bool bounding =
            states & (LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
                      LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                      LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM);
        if (!sized) {
            width = std::max(m->width, 1);
            height = std::max(m->height, 1);
        } else if (m->FixedSize()) {
            width = bounding ? std::min(std::max(m->width, 1), width) : std::max(m->width, 1);
            height = bounding ? std::min(std::max(m->height, 1), height) : std::max(m->height, 1);
        }
        w.configuredWidth = width;
        w.configuredHeight = height;
        libdecor_state* state = libdecor_state_new(width, height);
        libdecor_frame_commit(w.decorFrame, state, configuration);
        libdecor_state_free(state);
        RedrawNewDecorations(w, width, height);
        Configured(w);
        if (newlyActivated && keyboardOnDecoration && keyboardFocus != w.id)
            KeyboardEntered(&w, true);
    }

    // libdecor's plugin gives the shadow around its frame, which lies over the content as
    // well, an input region only from its second drawing of the frame on: after the first
    // (when the frame appears, at the first configure or when the compositor asks for
    // client-side decorations later) the shadow would take the pointer's first entry
    // into the content, and the click that comes with it. Whenever the decorations have
    // just appeared, the plugin draws them again, at a size it has not drawn yet and
    // back; the surface's next commit shows only the last.
    void RedrawNewDecorations(Win& w, int width, int height) {
        int frameX = 0, frameY = 0;
        libdecor_frame_translate_coordinate(w.decorFrame, 0, 0, &frameX, &frameY);
        const bool shown = frameX != 0 || frameY != 0;
        if (shown && !w.decorationsShown) {
            for (int h : {height + 1, height}) {
                libdecor_state* state = libdecor_state_new(width, h);
                libdecor_frame_commit(w.decorFrame, state, nullptr);
                libdecor_state_free(state);
            }
        }
        w.decorationsShown = shown;
    }

    // A decorated window's size changed from the program: libdecor redraws the frame
    // around it and sets the window geometry.
    void CommitDecorSize(Win& w) {
        const Model::Window* m = model.Find(w.id);
        if (!w.decorFrame || !m || !w.configured)
            return;
        libdecor_state* state = libdecor_state_new(std::max(m->width, 1), std::max(m->height, 1));
        libdecor_frame_commit(w.decorFrame, state, nullptr);
        libdecor_state_free(state);
    }

    void Configured(Win& w) {
        const bool first = !w.configured;
        w.configured = true;
        const Model::Window* m = model.Find(w.id);
        if (!m)
            return;
        if (w.toplevel && !m->FixedSize() && w.configuredWidth > 0 && w.configuredHeight > 0 &&
            (w.configuredWidth != m->width || w.configuredHeight != m->height)) {
            w.fullDamage = true;
            model.ResizedByManager(w.id, w.configuredWidth, w.configuredHeight, out);
            Deliver();
        }
        const bool reshaped = ApplyGeometry(w);
        // The acknowledged configure, and the title bar libdecor has just redrawn for it
        // (active or not), take effect with the surface's next commit: without a frame
        // to show, the surface is committed as it is.
        if (!((first || w.paintWaiting || reshaped) && CommitLatestFrame(w)))
            wl_surface_commit(w.surface);
    }

    // The window geometry of a toplevel that libdecor does not frame: its own size, cut
    // to the bounds of a fullscreen, maximized or tiled state, which a geometry must not
    // exceed (the rest of the surface is still shown, as the compositor clips it).
    // Whether it changed.
    bool ApplyGeometry(Win& w) {
        const Model::Window* m = model.Find(w.id);
        if (!m || !w.toplevel || w.decorFrame)
            return false;
        int width = std::max(m->width, 1), height = std::max(m->height, 1);
        if (w.bounded) {
            width = std::min(width, w.configuredWidth);
            height = std::min(height, w.configuredHeight);
        }
        if (width == w.geometryWidth && height == w.geometryHeight)
            return false;
        w.geometryWidth = width;
        w.geometryHeight = height;
        xdg_surface_set_window_geometry(w.xdgSurface, 0, 0, width, height);
        return true;
    }

    void ApplyTitle(Win& w) {
        const Model::Window* m = model.Find(w.id);
        if ((!w.toplevel && !w.decorFrame) || !m)
            return;
        const std::string shown = model.NativeTitle(*m);
        const char* title = shown.c_str();
        if (w.decorFrame)
            libdecor_frame_set_title(w.decorFrame, title);
        else
            xdg_toplevel_set_title(w.toplevel, title);
    }

    // A window whose size only the program sets gets that size as its least and most.
    void ApplySizeHints(Win& w) {
        const Model::Window* m = model.Find(w.id);
        if ((!w.toplevel && !w.decorFrame) || !m)
            return;
        if (w.decorFrame) {
            const int width = m->FixedSize() ? std::max(m->width, 1) : 0;
            const int height = m->FixedSize() ? std::max(m->height, 1) : 0;
            libdecor_frame_set_min_content_size(w.decorFrame, width, height);
            libdecor_frame_set_max_content_size(w.decorFrame, width, height);
            const auto sizing =
                libdecor_capabilities(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN);
            if (m->FixedSize())
                libdecor_frame_unset_capabilities(w.decorFrame, sizing);
            else
                libdecor_frame_set_capabilities(w.decorFrame, sizing);
            return;
        }
        if (m->FixedSize()) {
            xdg_toplevel_set_min_size(w.toplevel, std::max(m->width, 1), std::max(m->height, 1));
            xdg_toplevel_set_max_size(w.toplevel, std::max(m->width, 1), std::max(m->height, 1));
        } else {
            xdg_toplevel_set_min_size(w.toplevel, 0, 0);
            xdg_toplevel_set_max_size(w.toplevel, 0, 0);
        }
    }

    // The toplevel an alert stands over, as the model says.
    Win* ParentFor(const Model::Window& m) {
        Win* p = NativeOf(model.OwnerOf(m));
        return p && p->toplevel ? p : nullptr;
    }

    xdg_positioner* MakePositioner(const Model::Window& m, const Model::Window& parent,
                                   const Win& parentNative) {
        xdg_positioner* positioner = xdg_wm_base_create_positioner(wmBase);
        const int b = m.Border();
        // The offset alone places the pop-up: anchored at the parent's left-top corner
        // and growing down and right from there, with no adjustment by the compositor,
        // it stands where the toolkit's coordinates put it.
        xdg_positioner_set_size(positioner, std::max(m.width + 2 * b, 1),
                                std::max(m.height + 2 * b, 1));
        xdg_positioner_set_anchor_rect(positioner, 0, 0, 1, 1);
        xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
        xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
        xdg_positioner_set_constraint_adjustment(positioner,
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_NONE);
        // The offset counts from the parent's window geometry, which takes in the title
        // bar and borders that libdecor draws.
        int frameX = 0, frameY = 0;
        if (parentNative.decorFrame)
            libdecor_frame_translate_coordinate(parentNative.decorFrame, 0, 0, &frameX, &frameY);
        xdg_positioner_set_offset(positioner, m.x - b - parent.x + frameX,
                                  m.y - b - parent.y + frameY);
        return positioner;
    }

    // Gives a shown window its surface and role, unless it cannot be on the screen yet:
    // a 0-high pop-up, or one whose parent is not there.
    void Map(Win& w) {
        const Model::Window* m = model.Find(w.id);
        if (w.Mapped() || !m || !m->shown)
            return;
        Win* parent = nullptr;
        const Model::Window* parentPlace = nullptr;
        if (m->IsFloating()) {
            parent = NativeOf(m->windowSpec.parent);
            parentPlace = model.Find(m->windowSpec.parent);
            if (parent)
                TakeDecorRoles(*parent);
            if (!m->Visible() || !parent || !parent->xdgSurface || !parentPlace)
                return;
        }
        w.surface = wl_compositor_create_surface(compositor);
        wl_surface_add_listener(w.surface, &kSurfaceListener, &w);
        w.configured = false;
        w.fullDamage = true;
        if (!parent && decor) {
            MapDecorated(w, *m);
            HandActivationToken(w);
            return;
        }
        w.xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, w.surface);
        xdg_surface_add_listener(w.xdgSurface, &kXdgSurfaceListener, &w);
        if (parent) {
            xdg_positioner* positioner = MakePositioner(*m, *parentPlace, *parent);
            w.popup = xdg_surface_get_popup(w.xdgSurface, parent->xdgSurface, positioner);
            xdg_positioner_destroy(positioner);
            xdg_popup_add_listener(w.popup, &kPopupListener, &w);
            wl_region* none = wl_compositor_create_region(compositor);
            wl_surface_set_input_region(w.surface, none);
            wl_region_destroy(none);
        } else {
            w.toplevel = xdg_surface_get_toplevel(w.xdgSurface);
            xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, &w);
            xdg_toplevel_set_app_id(w.toplevel, desktopId.c_str());
            ApplyTitle(w);
            ApplySizeHints(w);
            if (Win* p = ParentFor(*m); p && m->windowSpec.kind != DisplayWindowKind::Titled)
                xdg_toplevel_set_parent(w.toplevel, p->toplevel);
            if (decorationManager) { // libdecor could not start
                w.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorationManager,
                                                                                  w.toplevel);
                zxdg_toplevel_decoration_v1_add_listener(w.decoration, &kDecorationListener, &w);
                zxdg_toplevel_decoration_v1_set_mode(w.decoration,
                                                     ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
            }
            w.geometryWidth = w.geometryHeight = 0;
            w.bounded = false;
            ApplyGeometry(w);
        }
        // The first commit carries no buffer: the compositor answers with a configure,
        // and the first frame follows that.
        wl_surface_commit(w.surface);
        if (!parent)
            HandActivationToken(w);
    }

    // The first toplevel presents the launcher's token, with which the compositor may
    // give it the focus that it would otherwise refuse a window nobody asked for.
    void HandActivationToken(const Win& w) {
        if (!activation)
            return;
        const std::string token = LaunchToken::TakeActivationToken();
        if (!token.empty())
            xdg_activation_v1_activate(activation, token.c_str(), w.surface);
    }

    // A toplevel in a frame of libdecor's, which makes its xdg_surface and toplevel.
    void MapDecorated(Win& w, const Model::Window& m) {
        w.decorFrame = libdecor_decorate(decor, w.surface, &kFrameInterface, &w);
        libdecor_frame_set_app_id(w.decorFrame, desktopId.c_str());
        TakeDecorRoles(w);
        ApplyTitle(w);
        ApplySizeHints(w);
        if (Win* p = ParentFor(m); p && m.windowSpec.kind != DisplayWindowKind::Titled) {
            if (p->decorFrame)
                libdecor_frame_set_parent(w.decorFrame, p->decorFrame);
            else if (w.toplevel)
                xdg_toplevel_set_parent(w.toplevel, p->toplevel);
        }
        libdecor_frame_map(w.decorFrame);
        TakeDecorRoles(w);
    }

    // The xdg_surface and toplevel of a decorated window, which libdecor makes once it
    // has started up: at the latest by the frame's first configure.
    static void TakeDecorRoles(Win& w) {
        if (!w.decorFrame)
            return;
        w.xdgSurface = libdecor_frame_get_xdg_surface(w.decorFrame);
        w.toplevel = libdecor_frame_get_xdg_toplevel(w.decorFrame);
    }

    void Unmap(Win& w) {
        if (!w.Mapped())
            return;
        // Pop-ups go before the window they stand on.
        for (const Model::Window& m : model.Windows())
            if (Win* other = NativeOf(m.id);
                other && other != &w && other->popup && m.windowSpec.parent == w.id)
                Unmap(*other);
        if (pointerWindow == &w)
            pointerWindow = nullptr;
        if (textInput)
            textInput->SurfaceGone(w.id, false);
        if (w.frameCallback)
            wl_callback_destroy(w.frameCallback);
        w.frameCallback = nullptr;
        if (w.decoration)
            zxdg_toplevel_decoration_v1_destroy(w.decoration);
        w.decoration = nullptr;
        if (w.popup)
            xdg_popup_destroy(w.popup);
        w.popup = nullptr;
        if (w.decorFrame) {
            libdecor_frame_unref(w.decorFrame); // with its toplevel and xdg_surface
            w.decorFrame = nullptr;
            w.decorationsShown = false;
        } else {
            if (w.toplevel)
                xdg_toplevel_destroy(w.toplevel);
            if (w.xdgSurface)
                xdg_surface_destroy(w.xdgSurface);
        }
        w.toplevel = nullptr;
        w.xdgSurface = nullptr;
        wl_surface_destroy(w.surface);
        w.surface = nullptr;
        w.configured = false;
        w.paintWaiting = false;
        w.entered.clear();
        // The compositor lets go of buffers on a destroyed surface without saying so.
        for (auto& b : w.buffers)
            b->busy = false;
        // A release that comes all the same must not free a frame attached again later:
        // the buffers go, and the memory gets new ones when it is attached next.
        for (Win::Held& h : w.held) {
            wl_buffer_destroy(h.attachment->buffer);
            h.attachment->buffer = nullptr;
            h.attachment->busy = false;
        }
        w.held.clear();
    }

    // Buffers.

    static const wl_buffer_listener kBufferListener;

    std::unique_ptr<ShmBuffer> MakeBuffer(int width, int height) {
        auto b = std::make_unique<ShmBuffer>();
        b->width = width;
        b->height = height;
        b->stride = width * 4;
        b->size = size_t(b->stride) * size_t(height);
        int fd = memfd_create("atomarium-frame", MFD_CLOEXEC);
        if (fd < 0)
            return nullptr;
        if (ftruncate(fd, off_t(b->size)) != 0) {
            close(fd);
            return nullptr;
        }
        void* data = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        b->data = static_cast<uint8*>(data);
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32(b->size));
        b->buffer =
            wl_shm_pool_create_buffer(pool, 0, width, height, b->stride, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
        return b;
    }

    // A buffer of that size that the compositor is not reading, made when none is free.
    ShmBuffer* FreeBuffer(Win& w, int width, int height) {
        std::erase_if(w.buffers, [&](const auto& b) {
            return !b->busy && (b->width != width || b->height != height);
        });
        for (auto& b : w.buffers)
            if (!b->busy)
                return b.get();
        if (w.buffers.size() >= 3)
            return nullptr;
        auto made = MakeBuffer(width, height);
        if (!made)
            return nullptr;
        w.buffers.push_back(std::move(made));
        return w.buffers.back().get();
    }

    static const wl_buffer_listener kAttachedListener;

    // The buffer that shows frame `f` straight from its memory, made on first use; null
    // when the memory cannot show it so (it is still being read at another size).
    wl_buffer* AttachedBuffer(const WaylandFrameMemory& memory, const DisplayFrame& f) {
        WaylandFrameMemory::Attachment* a = memory.GetAttachment();
        if (!a) {
            a = new WaylandFrameMemory::Attachment;
            a->owner = this;
            a->pool = wl_shm_create_pool(shm, memory.File(), int32(memory.Size()));
            attachments.insert(a);
            memory.SetAttachment(a);
        }
        if (a->buffer && (a->width != f.width || a->height != f.height || a->stride != f.stride)) {
            if (a->busy)
                return nullptr;
            wl_buffer_destroy(a->buffer);
            a->buffer = nullptr;
        }
        if (!a->buffer) {
            a->buffer = wl_shm_pool_create_buffer(a->pool, 0, f.width, f.height, f.stride,
                                                  WL_SHM_FORMAT_XRGB8888);
            wl_buffer_add_listener(a->buffer, &kAttachedListener, a);
            a->width = f.width;
            a->height = f.height;
            a->stride = f.stride;
        }
        return a->buffer;
    }

    // Frame memory has gone, so no window holds a frame in it; its attachment goes too.
    void Forget(WaylandFrameMemory::Attachment* a) {
        if (attachments.erase(a) != 0)
            delete a;
    }

    // The compositor is done with a frame attached as it is: the window may draw into its
    // memory again, and a paint that waited for a buffer may go on.
    void Released(WaylandFrameMemory::Attachment* a) {
        a->busy = false;
        Win* w = NativeOf(a->heldBy);
        if (!w)
            return;
        std::vector<std::shared_ptr<const FrameMemory>> released;
        for (auto h = w->held.begin(); h != w->held.end();) {
            if (h->attachment == a) {
                released.push_back(std::move(h->frame));
                h = w->held.erase(h);
            } else {
                ++h;
            }
        }
        // Letting go of the frame may free its memory, and with it `a`.
        released.clear();
        if (w->paintWaiting && !w->frameCallback)
            CommitLatestFrame(*w);
    }

    static void Fill(ShmBuffer& b, int left, int top, int width, int height, rgb_color c) {
        const uint32 pixel = (uint32(c.red) << 16) | (uint32(c.green) << 8) | uint32(c.blue);
        for (int y = std::max(top, 0); y < std::min(top + height, b.height); y++) {
            uint32* row = reinterpret_cast<uint32*>(b.data + size_t(y) * size_t(b.stride));
            for (int x = std::max(left, 0); x < std::min(left + width, b.width); x++)
                row[x] = pixel;
        }
    }

    static const wl_callback_listener kFrameListener;

    // Puts the latest frame on the screen. While the compositor has not shown the last
    // one (no frame callback yet, as for a hidden window) it only notes that a paint
    // is due, so frames that nobody can see cost nothing. Whether it committed one.
    bool CommitLatestFrame(Win& w) {
        const Model::Window* m = model.Find(w.id);
        if (!w.Mapped() || !w.configured || !m)
            return false;
        if (w.frameCallback) {
            w.paintWaiting = true;
            return false;
        }
        const int b = m->Border();
        const DisplayFrame& f = w.frame;
        // A frame is shown at the scale it was drawn with, which lags the window's own for
        // a frame when that changes; with no frame yet the window's scale stands.
        const int scale = std::clamp((f.pixels ? f.scale : m->scale).Whole(), 1, 3);
        const int width = (std::max(m->width, 1) + 2 * b) * scale;
        const int height = (std::max(m->height, 1) + 2 * b) * scale;
        // A frame that fills the whole surface is attached as it is, from the memory the
        // window drew it in; one with a border round it, or of a size the window no longer
        // has, is copied into a buffer of the display's own.
        const auto* lent = dynamic_cast<const WaylandFrameMemory*>(f.pixels.get());
        wl_buffer* attached = nullptr;
        if (lent && b == 0 && f.width == width && f.height == height && f.stride >= width * 4 &&
            f.stride % 4 == 0 && size_t(f.stride) * size_t(f.height) <= lent->Size())
            attached = AttachedBuffer(*lent, f);
        if (attached) {
            w.paintWaiting = false;
            WaylandFrameMemory::Attachment* a = lent->GetAttachment();
            if (!a->busy) {
                a->busy = true;
                a->heldBy = w.id;
                w.held.push_back({a, f.pixels});
            }
            wl_surface_attach(w.surface, attached, 0, 0);
            Commit(w, width, height, scale);
            return true;
        }
        ShmBuffer* buffer = FreeBuffer(w, width, height);
        if (!buffer) {
            w.paintWaiting = true; // a buffer's release brings the next try
            return false;
        }
        w.paintWaiting = false;
        if (b > 0) {
            Fill(*buffer, 0, 0, width, b * scale, kFloatingBorderColor);
            Fill(*buffer, 0, height - b * scale, width, b * scale, kFloatingBorderColor);
            Fill(*buffer, 0, 0, b * scale, height, kFloatingBorderColor);
            Fill(*buffer, width - b * scale, 0, b * scale, height, kFloatingBorderColor);
        }
        const int cw = m->width * scale, ch = m->height * scale;
        const int ox = b * scale, oy = b * scale;
        if (f.pixels && f.width >= cw && f.height >= ch && f.stride >= cw * 4) {
            const uint8* source = f.pixels->Data();
            for (int y = 0; y < ch; y++)
                std::memcpy(buffer->data + size_t(y + oy) * size_t(buffer->stride) + size_t(ox) * 4,
                            source + size_t(y) * size_t(f.stride), size_t(cw) * 4);
        } else {
            Fill(*buffer, ox, oy, cw, ch, kUnpaintedColor);
        }
        wl_surface_attach(w.surface, buffer->buffer, 0, 0);
        buffer->busy = true;
        Commit(w, width, height, scale);
        return true;
    }

    // Commits the buffer just attached, `width` × `height` device pixels at `scale`, with
    // the damage since the last commit, and asks to hear when it is shown.
    void Commit(Win& w, int width, int height, int scale) {
        const Model::Window* m = model.Find(w.id);
        const int b = m ? m->Border() : 0;
        if (scale != w.committedScale) {
            wl_surface_set_buffer_scale(w.surface, scale);
            w.committedScale = scale;
            w.fullDamage = true;
        }
        if (w.fullDamage || w.damage.empty()) {
            wl_surface_damage_buffer(w.surface, 0, 0, width, height);
        } else {
            for (const BRect& d : w.damage) {
                const int left = int(std::floor(d.left)), top = int(std::floor(d.top));
                const int right = int(std::ceil(d.right)), bottom = int(std::ceil(d.bottom));
                wl_surface_damage_buffer(w.surface, (left + b) * scale, (top + b) * scale,
                                         (right - left + 1) * scale, (bottom - top + 1) * scale);
            }
        }
        w.fullDamage = false;
        w.damage.clear();
        w.frameCallback = wl_surface_frame(w.surface);
        wl_callback_add_listener(w.frameCallback, &kFrameListener, &w);
        wl_surface_commit(w.surface);
    }

    // Input: the seat.

    static const wl_seat_listener kSeatListener;

    // The pointer at a point of a window's surface, in the toolkit's screen coordinates.
    void PointerAt(Win& w, wl_fixed_t sx, wl_fixed_t sy, bool entering) {
        const Model::Window* m = model.Find(w.id);
        if (!m)
            return;
        const BPoint where(float(m->x - m->Border()) + float(wl_fixed_to_double(sx)),
                           float(m->y - m->Border()) + float(wl_fixed_to_double(sy)));
        // Compositors repeat the entering point as a motion; a move that goes nowhere is
        // none, as on the other displays.
        if (!entering && where == model.Pointer())
            return;
        model.PointerMoved(where, out, Over());
        Deliver();
    }

    // Shows the cursor of the shape that the window under the pointer asked for, at its
    // scale; `serial` is that of the pointer's entering.
    void ShowCursor(uint32 serial) {
        if (!pointerDevice || !pointerWindow)
            return;
        const NativeWindowId id = pointerWindow->id;
        auto asked = pointerShapes.find(id);
        const DisplayPointerShape shape =
            asked != pointerShapes.end() ? asked->second : DisplayPointerShape::Arrow;
        const int scale = std::max(1, int(std::ceil(model.Scale(id).Value())));
        const CursorLook& look = Look(shape, scale);
        if (look.surface)
            wl_pointer_set_cursor(pointerDevice, serial, look.surface, look.hotX, look.hotY);
    }

    void SetPointerShape(NativeWindowId id, DisplayPointerShape shape) {
        if (!model.Find(id))
            return;
        pointerShapes[id] = shape;
        if (pointerWindow && pointerWindow->id == id)
            ShowCursor(pointerEnterSerial);
    }

    CursorLook& Look(DisplayPointerShape shape, int scale) {
        const auto key = std::make_pair(shape, scale);
        auto found = cursorLooks.find(key);
        if (found != cursorLooks.end())
            return found->second;
        CursorLook& look = cursorLooks[key];
        const int pixels = CursorImage::ThemeSize() * scale;
        int32 width = 0, height = 0;
        wl_buffer* buffer = look.buffer = ThemeBuffer(shape, pixels, &look, &width, &height);
        if (!buffer) {
            // Not in the theme: the theme library's own, which also has an arrow built in.
            wl_cursor_theme*& theme = cursorThemes[pixels];
            if (!theme)
                theme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), pixels, shm);
            wl_cursor* cursor =
                theme ? wl_cursor_theme_get_cursor(theme, CursorImage::Name(shape)) : nullptr;
            if (cursor && cursor->image_count > 0) {
                wl_cursor_image* image = cursor->images[0];
                buffer = wl_cursor_image_get_buffer(image);
                look.hotX = int32(image->hotspot_x);
                look.hotY = int32(image->hotspot_y);
                width = int32(image->width);
                height = int32(image->height);
            }
        }
        if (buffer) {
            // A buffer at scale k must measure a multiple of k; one that does not is shown
            // at scale 1, larger than asked, rather than refused by the compositor.
            const int bufferScale = width % scale == 0 && height % scale == 0 ? scale : 1;
            look.surface = wl_compositor_create_surface(compositor);
            wl_surface_set_buffer_scale(look.surface, bufferScale);
            wl_surface_attach(look.surface, buffer, 0, 0);
            wl_surface_damage(look.surface, 0, 0, INT32_MAX, INT32_MAX);
            wl_surface_commit(look.surface);
            look.hotX /= bufferScale;
            look.hotY /= bufferScale;
        }
        return look;
    }

    // The theme's cursor for `shape` at `pixels` in a buffer of its own, its hot spot put
    // in `look`; null when the theme has none.
    wl_buffer* ThemeBuffer(DisplayPointerShape shape, int pixels, CursorLook* look, int32* width,
                           int32* height) {
        CursorImage image;
        if (!image.Load(shape, pixels))
            return nullptr;
        const int32 stride = int32(image.width) * 4;
        const size_t bytes = size_t(stride) * size_t(image.height);
        std::shared_ptr<WaylandFrameMemory> memory = WaylandFrameMemory::Create(bytes, {});
        if (!memory)
            return nullptr;
        // Xcursor's pixels are premultiplied ARGB, as wl_shm's ARGB8888 is.
        std::memcpy(memory->Data(), image.pixels.data(), bytes);
        wl_shm_pool* pool = wl_shm_create_pool(shm, memory->File(), int32(bytes));
        wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, image.width, image.height, stride,
                                                      WL_SHM_FORMAT_ARGB8888);
        // The compositor keeps the memory for as long as the buffer.
        wl_shm_pool_destroy(pool);
        look->hotX = image.hotX;
        look->hotY = image.hotY;
        *width = image.width;
        *height = image.height;
        return buffer;
    }

    void Button(uint32 button, bool pressed) {
        const uint32 bit = ButtonBit(button);
        if (!bit)
            return;
        if (pressed)
            model.ButtonPressed(bit, out, Over());
        else
            model.ButtonReleased(bit, out, Over());
        Deliver();
    }

    static const wl_pointer_listener kPointerListener;

    // Input: the keyboard.

    void SendKeyDown(uint32 key, const KeyDown& down) {
        DisplayEvent e;
        e.bytes = down.bytes;
        e.key = int32(key);
        e.latin = down.latin;
        model.KeyDown(e, out);
        Deliver();
    }

    void KeyPressed(uint32 key) {
        // wl_keyboard sends evdev codes; XKB's codes for the same keys are 8 higher.
        XkbKeyboard::Press press = keyboard.KeyPressed(key + 8);
        model.SetModifiers(keyboard.Modifiers());
        if (press.bytes.empty())
            return;
        const KeyDown down{model.Active(), press.bytes, press.latin};
        keysDown[key] = down;
        SendKeyDown(key, down);
        if (press.repeats && repeatRate > 0) {
            repeating = true;
            repeatKey = key;
            nextRepeat = system_time() + bigtime_t(repeatDelay) * 1000;
        }
    }

    void KeyReleased(uint32 key) {
        if (repeating && repeatKey == key)
            repeating = false;
        if (keysDown.erase(key) == 0)
            return;
        model.KeyUp(int32(key), out);
        Deliver();
    }

    // The compositor leaves repeating to its clients; a key repeats while the window it
    // went to stays active.
    void Repeat(bigtime_t now) {
        auto it = keysDown.find(repeatKey);
        if (it == keysDown.end() || it->second.to != model.Active()) {
            repeating = false;
            return;
        }
        SendKeyDown(repeatKey, it->second);
        nextRepeat = now + 1'000'000 / repeatRate;
    }

    void KeyboardEntered(Win* w, bool onDecoration) {
        keyboardFocus = w ? w->id : 0;
        keyboardOnDecoration = onDecoration;
        // Wayland lets no client move the focus: a window the model refuses (one an
        // alert blocks) keeps it, and the model makes the alert active instead.
        model.NativeFocus(keyboardFocus, out);
        Deliver();
    }

    void KeyboardLeft() {
        repeating = false;
        for (auto& [key, down] : keysDown)
            model.KeyUp(int32(key), out);
        keysDown.clear();
        keyboardFocus = 0;
        keyboardOnDecoration = false;
        model.NativeFocus(0, out);
        Deliver();
    }

    static const wl_keyboard_listener kKeyboardListener;

    // Input: an input method, through the compositor.

    WaylandTextInput::Client TextInputClient() {
        WaylandTextInput::Client client;
        client.windowOf = [this](wl_surface* surface) -> NativeWindowId {
            Win* w = FindSurface(surface);
            return w ? w->id : 0;
        };
        client.preedit = [this](NativeWindowId id, const std::string& text, int32 cursor) {
            SendText(id, DisplayEvent::Type::TextPreedit, text, cursor);
        };
        client.commit = [this](NativeWindowId id, const std::string& text) {
            SendText(id, DisplayEvent::Type::TextCommit, text, -1);
        };
        client.deliver = [this] { Deliver(); };
        return client;
    }

    // Text goes to a window that takes input, as keys do; the end of a preedit reaches
    // the window that showed it whatever has happened since.
    void SendText(NativeWindowId id, DisplayEvent::Type type, const std::string& text,
                  int32 cursor) {
        const Model::Window* m = model.Find(id);
        if (!m || (!text.empty() && !model.TakesInput(*m)))
            return;
        DisplayEvent e;
        e.bytes = text;
        e.preeditCursor = cursor;
        Model::Send(out, *m, model.KeyEvent(type, *m, std::move(e)));
    }

    // The caret in the surface's coordinates, where a pop-up's border comes first.
    void SetTextInput(NativeWindowId id, const DisplayTextInput& state) {
        const Model::Window* m = model.Find(id);
        if (!textInput || !m)
            return;
        const int b = m->Border();
        const BRect& c = state.caret;
        WaylandTextInput::Caret caret;
        caret.x = int(std::floor(c.left)) + b;
        caret.y = int(std::floor(c.top)) + b;
        caret.width = std::max(int(std::ceil(c.right)) - int(std::floor(c.left)) + 1, 0);
        caret.height = std::max(int(std::ceil(c.bottom)) - int(std::floor(c.top)) + 1, 0);
        textInput->SetWanted(id, state.enabled, caret, state.field);
        Deliver();
    }

    // The clipboard.

    static const wl_data_offer_listener kOfferListener;

    void DropOffer(wl_data_offer* offer) {
        if (!offer)
            return;
        if (offers.erase(offer))
            wl_data_offer_destroy(offer);
    }

    static const wl_data_device_listener kDataDeviceListener;

    static const wl_data_source_listener kSourceListener;

    void SetClipboard(const std::string& text) {
        if (!dataDeviceManager || !dataDevice) {
            return;
        }
        wl_data_source* source = wl_data_device_manager_create_data_source(dataDeviceManager);
        wl_data_source_add_listener(source, &kSourceListener, this);
        for (const char* type : kTextTypes)
            wl_data_source_offer(source, type);
        if (ownSource)
            wl_data_source_destroy(ownSource);
        ownSource = source;
        ownText = std::make_shared<const std::string>(text);
        wl_data_device_set_selection(dataDevice, source, lastSerial);
    }

    void RequestClipboard(PipeTransfer::Done done) {
        if (ownSource && ownText) {
            done(*ownText);
            return;
        }
        auto it = offers.find(selection);
        if (!selection || it == offers.end()) {
            done(std::nullopt);
            return;
        }
        const char* chosen = nullptr;
        for (const char* type : kTextTypes) {
            if (std::find(it->second.begin(), it->second.end(), type) != it->second.end()) {
                chosen = type;
                break;
            }
        }
        int fds[2];
        if (!chosen || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            done(std::nullopt);
            return;
        }
        wl_data_offer_receive(selection, chosen, fds[1]);
        close(fds[1]);
        transfers.push_back(PipeTransfer::Reader(fds[0], kClipboardPatience, std::move(done)));
    }

    // Requests, run on the display thread.

    void Create(NativeWindowId id, const DisplayWindowSpec& windowSpec, DisplayEventSink sink) {
        model.Add(id, windowSpec, std::move(sink));
        auto w = std::make_unique<Win>();
        w->owner = this;
        w->id = id;
        natives[id] = std::move(w);
        UpdateScales();
    }

    void Destroy(NativeWindowId id) {
        Win* w = NativeOf(id);
        if (!w)
            return;
        Unmap(*w);
        if (textInput)
            textInput->SurfaceGone(id, true);
        natives.erase(id);
        pointerShapes.erase(id);
        if (keyboardFocus == id)
            keyboardFocus = 0;
        std::erase_if(keysDown, [id](const auto& k) { return k.second.to == id; });
        model.Remove(id, out);
        FollowKeyboardFocus();
        {
            std::lock_guard guard(infoLock);
            scales.erase(id);
        }
        Deliver();
    }

    void Show(NativeWindowId id) {
        if (!model.Show(id, out))
            return;
        if (Win* w = NativeOf(id))
            Map(*w);
        Deliver();
    }

    void Hide(NativeWindowId id) {
        if (!model.Hide(id, out))
            return;
        if (Win* w = NativeOf(id))
            Unmap(*w);
        FollowKeyboardFocus();
        Deliver();
    }

    void SetTitle(NativeWindowId id, const std::string& title) {
        model.SetTitle(id, title);
        if (Win* w = NativeOf(id))
            ApplyTitle(*w);
    }

    void Move(NativeWindowId id, BPoint leftTop) {
        const Model::Window* m = model.Find(id);
        Win* w = NativeOf(id);
        if (!m || !w)
            return;
        const int x = int(std::lround(leftTop.x)), y = int(std::lround(leftTop.y));
        if (x == m->x && y == m->y)
            return;
        model.Move(id, x, y);
        // A toplevel stands where the compositor puts it; a pop-up follows its offset.
        if (!w->popup)
            return;
        const Model::Window* parent = model.Find(m->windowSpec.parent);
        Win* parentNative = NativeOf(m->windowSpec.parent);
        if (parent && parentNative && parentNative->xdgSurface &&
            wmBaseVersion >= XDG_POPUP_REPOSITION_SINCE_VERSION) {
            xdg_positioner* positioner = MakePositioner(*model.Find(id), *parent, *parentNative);
            xdg_popup_reposition(w->popup, positioner, 0);
            xdg_positioner_destroy(positioner);
            wl_surface_commit(w->surface);
        } else {
            Unmap(*w);
            Map(*w);
        }
    }

    void Resize(NativeWindowId id, int width, int height) {
        const Model::Window* m = model.Find(id);
        Win* w = NativeOf(id);
        if (!m || !w)
            return;
        width = std::max(width, 0);
        height = std::max(height, 0);
        if (width == m->width && height == m->height)
            return;
        model.Resize(id, width, height);
        w->fullDamage = true;
        if (m->IsFloating()) {
            if (width == 0 || height == 0)
                Unmap(*w);
            else if (!w->Mapped())
                Map(*w);
            else
                CommitLatestFrame(*w);
            return;
        }
        if (w->decorFrame) {
            ApplySizeHints(*w);
            CommitDecorSize(*w);
            CommitLatestFrame(*w);
        } else if (w->xdgSurface) {
            ApplySizeHints(*w);
            ApplyGeometry(*w);
            CommitLatestFrame(*w);
        }
    }

    void Activate(NativeWindowId id) {
        // Wayland lets no client take the focus; among the program's own windows, while
        // one of them has it, the toolkit's choice stands.
        if (!keyboardFocus)
            return;
        model.Activate(id, out);
        Deliver();
    }
};

const wl_registry_listener WaylandDisplay::Impl::kRegistryListener = {Global, GlobalRemove};

const xdg_wm_base_listener WaylandDisplay::Impl::kWmBaseListener = {
    [](void*, xdg_wm_base* base, uint32 serial) { xdg_wm_base_pong(base, serial); }};

const wl_output_listener WaylandDisplay::Impl::kOutputListener = {
    [](void*, wl_output*, int32, int32, int32, int32, int32, const char*, const char*, int32) {},
    [](void* data, wl_output* output, uint32 flags, int32 width, int32 height, int32) {
        if (!(flags & WL_OUTPUT_MODE_CURRENT))
            return;
        if (Output* o = static_cast<Impl*>(data)->FindOutput(output)) {
            o->width = width;
            o->height = height;
        }
    },
    [](void* data, wl_output*) { static_cast<Impl*>(data)->UpdateScales(); },
    [](void* data, wl_output* output, int32 factor) {
        if (Output* o = static_cast<Impl*>(data)->FindOutput(output))
            o->scale = std::max(1, factor);
    },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
};

const wl_surface_listener WaylandDisplay::Impl::kSurfaceListener = {
    [](void* data, wl_surface*, wl_output* output) {
        Win* w = static_cast<Win*>(data);
        if (std::find(w->entered.begin(), w->entered.end(), output) == w->entered.end())
            w->entered.push_back(output);
        w->placed = true;
        w->owner->UpdateScales();
    },
    [](void* data, wl_surface*, wl_output* output) {
        Win* w = static_cast<Win*>(data);
        std::erase(w->entered, output);
        w->owner->UpdateScales();
    },
};

const xdg_surface_listener WaylandDisplay::Impl::kXdgSurfaceListener = {
    [](void* data, xdg_surface* surface, uint32 serial) {
        Win* w = static_cast<Win*>(data);
        xdg_surface_ack_configure(surface, serial);
        w->owner->Configured(*w);
    }};

const xdg_toplevel_listener WaylandDisplay::Impl::kToplevelListener = {
    [](void* data, xdg_toplevel*, int32 width, int32 height, wl_array* states) {
        Win* w = static_cast<Win*>(data);
        w->configuredWidth = width;
        w->configuredHeight = height;
        bool bounding = false;
        const auto* state = static_cast<const uint32*>(states->data);
        for (size_t i = 0; i < states->size / sizeof(uint32); i++)
            bounding = bounding || state[i] == XDG_TOPLEVEL_STATE_MAXIMIZED ||
                       state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN ||
                       (state[i] >= XDG_TOPLEVEL_STATE_TILED_LEFT &&
                        state[i] <= XDG_TOPLEVEL_STATE_TILED_BOTTOM);
        w->bounded = bounding && width > 0 && height > 0;
    },
    [](void* data, xdg_toplevel*) {
        Win* w = static_cast<Win*>(data);
        w->owner->model.RequestClose(w->id, w->owner->out);
        w->owner->Deliver();
    },
    [](void*, xdg_toplevel*, int32, int32) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

const xdg_popup_listener WaylandDisplay::Impl::kPopupListener = {
    [](void*, xdg_popup*, int32, int32, int32, int32) {},
    // The compositor took the pop-up down (its parent went, say); it comes back at
    // the next show.
    [](void* data, xdg_popup*) {
        Win* w = static_cast<Win*>(data);
        w->owner->Unmap(*w);
    },
    [](void*, xdg_popup*, uint32) {},
};

const zxdg_toplevel_decoration_v1_listener WaylandDisplay::Impl::kDecorationListener = {
    [](void*, zxdg_toplevel_decoration_v1*, uint32) {}};

// Made field by field: the interfaces hold reserved slots that stay null.
libdecor_interface WaylandDisplay::Impl::kDecorInterface = [] {
    libdecor_interface i{};
    // Only a compositor that lacks what libdecor needs, or a frame it cannot configure:
    // nothing of the program could be shown, which ends it as a protocol error does.
    i.error = [](libdecor*, libdecor_error, const char* message) {
        DisplayServer::Fatal(std::string("the window frames cannot be made: ") +
                             (message ? message : "libdecor failed"));
    };
    return i;
}();

libdecor_frame_interface WaylandDisplay::Impl::kFrameInterface = [] {
    libdecor_frame_interface i{};
    i.configure = [](libdecor_frame*, libdecor_configuration* configuration, void* data) {
        Win* w = static_cast<Win*>(data);
        w->owner->DecorConfigured(*w, configuration);
    };
    i.close = [](libdecor_frame*, void* data) {
        Win* w = static_cast<Win*>(data);
        w->owner->model.RequestClose(w->id, w->owner->out);
        w->owner->Deliver();
    };
    i.commit = [](libdecor_frame*, void* data) {
        wl_surface_commit(static_cast<Win*>(data)->surface);
    };
    // The program's pop-ups hold no grab.
    i.dismiss_popup = [](libdecor_frame*, const char*, void*) {};
    return i;
}();

const wl_buffer_listener WaylandDisplay::Impl::kBufferListener = {
    [](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }};

const wl_buffer_listener WaylandDisplay::Impl::kAttachedListener = {[](void* data, wl_buffer*) {
    auto* a = static_cast<WaylandFrameMemory::Attachment*>(data);
    a->owner->Released(a);
}};

const wl_callback_listener WaylandDisplay::Impl::kFrameListener = {
    [](void* data, wl_callback* cb, uint32) {
        Win* w = static_cast<Win*>(data);
        wl_callback_destroy(cb);
        w->frameCallback = nullptr;
        if (w->paintWaiting)
            w->owner->CommitLatestFrame(*w);
    }};

const wl_seat_listener WaylandDisplay::Impl::kSeatListener = {
    [](void* data, wl_seat* seat, uint32 capabilities) {
        Impl* p = static_cast<Impl*>(data);
        const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
        const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
        if (hasPointer && !p->pointerDevice) {
            p->pointerDevice = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(p->pointerDevice, &kPointerListener, p);
        } else if (!hasPointer && p->pointerDevice) {
            wl_pointer_destroy(p->pointerDevice);
            p->pointerDevice = nullptr;
            p->pointerWindow = nullptr;
            p->model.PointerLeft(p->out);
            p->Deliver();
        }
        if (hasKeyboard && !p->keyboardDevice) {
            p->keyboardDevice = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(p->keyboardDevice, &kKeyboardListener, p);
        } else if (!hasKeyboard && p->keyboardDevice) {
            wl_keyboard_destroy(p->keyboardDevice);
            p->keyboardDevice = nullptr;
            p->KeyboardLeft();
        }
        if (p->dataDeviceManager && !p->dataDevice) {
            p->dataDevice = wl_data_device_manager_get_data_device(p->dataDeviceManager, seat);
            wl_data_device_add_listener(p->dataDevice, &kDataDeviceListener, p);
        }
    },
    [](void*, wl_seat*, const char*) {},
};

const wl_pointer_listener WaylandDisplay::Impl::kPointerListener = {
    [](void* data, wl_pointer*, uint32 serial, wl_surface* surface, wl_fixed_t sx, wl_fixed_t sy) {
        Impl* p = static_cast<Impl*>(data);
        p->lastSerial = serial;
        p->pointerWindow = p->FindSurface(surface);
        p->pointerEnterSerial = serial;
        p->ShowCursor(serial);
        if (p->pointerWindow)
            p->PointerAt(*p->pointerWindow, sx, sy, true);
    },
    [](void* data, wl_pointer*, uint32, wl_surface* surface) {
        Impl* p = static_cast<Impl*>(data);
        if (p->pointerWindow && p->pointerWindow->surface == surface)
            p->pointerWindow = nullptr;
        p->model.PointerLeft(p->out);
        p->Deliver();
    },
    [](void* data, wl_pointer*, uint32, wl_fixed_t sx, wl_fixed_t sy) {
        Impl* p = static_cast<Impl*>(data);
        if (p->pointerWindow)
            p->PointerAt(*p->pointerWindow, sx, sy, false);
    },
    [](void* data, wl_pointer*, uint32 serial, uint32, uint32 button, uint32 state) {
        Impl* p = static_cast<Impl*>(data);
        p->lastSerial = serial;
        p->Button(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
    },
    [](void* data, wl_pointer*, uint32, uint32 axis, wl_fixed_t value) {
        Impl* p = static_cast<Impl*>(data);
        // Compositors move 10 units for one notch of a wheel; the toolkit counts notches,
        // down and right positive, as Wayland does.
        const float notches = float(wl_fixed_to_double(value) / 10.0);
        if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL)
            p->model.Wheel(0, notches, p->out, p->Over());
        else
            p->model.Wheel(notches, 0, p->out, p->Over());
        p->Deliver();
    },
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, uint32) {},
    [](void*, wl_pointer*, uint32, uint32) {},
    [](void*, wl_pointer*, uint32, int32) {},
    [](void*, wl_pointer*, uint32, int32) {},
};

const wl_keyboard_listener WaylandDisplay::Impl::kKeyboardListener = {
    [](void* data, wl_keyboard*, uint32 format, int32 fd, uint32 size) {
        Impl* p = static_cast<Impl*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
            void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                // The text ends with a NUL that the size counts.
                std::string text(static_cast<const char*>(map), size);
                if (!text.empty() && text.back() == '\0')
                    text.pop_back();
                munmap(map, size);
                p->keyboard.SetKeymapText(text);
            }
        }
        close(fd);
    },
    [](void* data, wl_keyboard*, uint32 serial, wl_surface* surface, wl_array*) {
        Impl* p = static_cast<Impl*>(data);
        p->lastSerial = serial;
        Win* w = p->FindSurface(surface);
        const bool onDecoration = !w && surface;
        p->KeyboardEntered(onDecoration ? p->DecorationOwner() : w, onDecoration);
    },
    [](void* data, wl_keyboard*, uint32, wl_surface*) { static_cast<Impl*>(data)->KeyboardLeft(); },
    [](void* data, wl_keyboard*, uint32 serial, uint32, uint32 key, uint32 state) {
        Impl* p = static_cast<Impl*>(data);
        p->lastSerial = serial;
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
            p->KeyPressed(key);
        else
            p->KeyReleased(key);
    },
    [](void* data, wl_keyboard*, uint32, uint32 depressed, uint32 latched, uint32 locked,
       uint32 group) {
        Impl* p = static_cast<Impl*>(data);
        p->keyboard.UpdateModifiers(depressed, latched, locked, group);
        p->model.SetModifiers(p->keyboard.Modifiers());
    },
    [](void* data, wl_keyboard*, int32 rate, int32 delay) {
        Impl* p = static_cast<Impl*>(data);
        p->repeatRate = std::max(rate, 0);
        p->repeatDelay = std::max(delay, 0);
    },
};

const wl_data_offer_listener WaylandDisplay::Impl::kOfferListener = {
    [](void* data, wl_data_offer* offer, const char* type) {
        Impl* p = static_cast<Impl*>(data);
        auto it = p->offers.find(offer);
        if (it != p->offers.end())
            it->second.push_back(type);
    },
    [](void*, wl_data_offer*, uint32) {},
    [](void*, wl_data_offer*, uint32) {},
};

const wl_data_device_listener WaylandDisplay::Impl::kDataDeviceListener = {
    [](void* data, wl_data_device*, wl_data_offer* offer) {
        Impl* p = static_cast<Impl*>(data);
        p->offers[offer];
        wl_data_offer_add_listener(offer, &kOfferListener, p);
    },
    // Drag and drop is not taken: an offer that comes with it goes at once.
    [](void* data, wl_data_device*, uint32, wl_surface*, wl_fixed_t, wl_fixed_t,
       wl_data_offer* offer) {
        Impl* p = static_cast<Impl*>(data);
        if (offer != p->selection)
            p->DropOffer(offer);
    },
    [](void*, wl_data_device*) {},
    [](void*, wl_data_device*, uint32, wl_fixed_t, wl_fixed_t) {},
    [](void*, wl_data_device*) {},
    [](void* data, wl_data_device*, wl_data_offer* offer) {
        Impl* p = static_cast<Impl*>(data);
        if (p->selection != offer)
            p->DropOffer(p->selection);
        p->selection = offer;
    },
};

const wl_data_source_listener WaylandDisplay::Impl::kSourceListener = {
    [](void*, wl_data_source*, const char*) {},
    [](void* data, wl_data_source* source, const char*, int32 fd) {
        Impl* p = static_cast<Impl*>(data);
        if (source != p->ownSource || !p->ownText) {
            close(fd);
            return;
        }
        p->transfers.push_back(PipeTransfer::Writer(fd, p->ownText));
    },
    [](void* data, wl_data_source* source) {
        Impl* p = static_cast<Impl*>(data);
        if (source == p->ownSource) {
            p->ownSource = nullptr;
            p->ownText.reset();
        }
        wl_data_source_destroy(source);
    },
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*, uint32) {},
};

std::unique_ptr<WaylandDisplay> WaylandDisplay::Open(std::string* error) {
    auto impl = std::make_unique<Impl>();
    const DisplayIdentity identity = Display::Identity();
    impl->model.SetApplicationName(identity.name);
    impl->desktopId = identity.desktopId;
    if (!impl->server.Valid()) {
        if (error)
            *error = std::string("cannot open a display: ") + std::strerror(errno);
        return nullptr;
    }
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    Impl* p = impl.get();
    impl->server.Start([p, &started] { p->Main(started); });
    std::string problem = result.get();
    if (!problem.empty()) {
        impl->server.Stop();
        if (error)
            *error = problem;
        return nullptr;
    }
    {
        std::lock_guard guard(impl->memoryLink->lock);
        impl->memoryLink->impl = p;
    }
    return std::unique_ptr<WaylandDisplay>(new WaylandDisplay(std::move(impl)));
}

WaylandDisplay::WaylandDisplay(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}

WaylandDisplay::~WaylandDisplay() {
    fImpl->server.Stop();
}

NativeWindowId WaylandDisplay::CreateWindow(const DisplayWindowSpec& windowSpec,
                                            DisplayEventSink sink) {
    NativeWindowId id = fImpl->nextId++;
    {
        // The scale is known before the window is made on the display thread, so that a
        // first frame drawn at once is drawn at it: a pop-up's or an alert's parent's,
        // else the default.
        std::lock_guard guard(fImpl->infoLock);
        auto parent = fImpl->scales.find(windowSpec.parent);
        fImpl->scales[id] =
            windowSpec.kind != DisplayWindowKind::Titled && parent != fImpl->scales.end()
                ? parent->second
                : fImpl->defaultScale;
    }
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
    fImpl->Post([p = fImpl.get(), id] { p->model.Raise(id); });
}

void WaylandDisplay::SetPointerShape(NativeWindowId id, DisplayPointerShape shape) {
    fImpl->Post([p = fImpl.get(), id, shape] { p->SetPointerShape(id, shape); });
}

void WaylandDisplay::SetTextInput(NativeWindowId id, const DisplayTextInput& state) {
    fImpl->Post([p = fImpl.get(), id, state] { p->SetTextInput(id, state); });
}

std::shared_ptr<FrameMemory> WaylandDisplay::NewFrameMemory(NativeWindowId id, size_t size) {
    auto gone = [link = fImpl->memoryLink](WaylandFrameMemory::Attachment* a) {
        std::unique_lock guard(link->lock);
        Impl* p = link->impl;
        if (!p)
            return;
        if (!p->OnThread()) {
            p->Post([p, a] { p->Forget(a); });
            return;
        }
        // On the display thread the display cannot go meanwhile; forgetting may let go of
        // more memory, which takes the lock again.
        guard.unlock();
        p->Forget(a);
    };
    if (std::shared_ptr<WaylandFrameMemory> memory = WaylandFrameMemory::Create(size, gone))
        return memory;
    return Display::NewFrameMemory(id, size);
}

void WaylandDisplay::PresentFrame(NativeWindowId id, DisplayFrame frame) {
    fImpl->Post([p = fImpl.get(), id, frame = std::move(frame)] {
        Impl::Win* w = p->NativeOf(id);
        if (!w)
            return;
        w->frame = frame;
        if (frame.dirty.empty()) {
            w->fullDamage = true;
        } else {
            // Frames that wait for the compositor add up; a long list becomes the whole.
            w->damage.insert(w->damage.end(), frame.dirty.begin(), frame.dirty.end());
            if (w->damage.size() > kMostDamageRects) {
                BRect all;
                for (const BRect& d : w->damage)
                    all = all | d;
                w->damage.assign(1, all);
            }
        }
        p->CommitLatestFrame(*w);
    });
}

BRect WaylandDisplay::ScreenFrame() const {
    std::lock_guard guard(fImpl->infoLock);
    return fImpl->screen;
}

void WaylandDisplay::RequestClipboardText(std::function<void(std::optional<std::string>)> done) {
    auto shared =
        std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
    if (!fImpl->server.Post([p = fImpl.get(), shared] { p->RequestClipboard(std::move(*shared)); }))
        (*shared)(std::nullopt);
}

std::string WaylandDisplay::ClipboardText() {
    if (fImpl->OnThread())
        return fImpl->ownText ? *fImpl->ownText : std::string();
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = promise->get_future();
    RequestClipboardText([promise](std::optional<std::string> text) {
        promise->set_value(text.value_or(std::string()));
    });
    return result.get();
}

void WaylandDisplay::SetClipboardText(const std::string& text) {
    fImpl->Post([p = fImpl.get(), text] { p->SetClipboard(text); });
}

PixelScale WaylandDisplay::WindowScale(NativeWindowId id) const {
    std::lock_guard guard(fImpl->infoLock);
    auto it = fImpl->scales.find(id);
    return it != fImpl->scales.end() ? it->second : fImpl->defaultScale;
}
