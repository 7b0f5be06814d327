#include "toolkit/display/x11/X11Display.h"

#include "toolkit/display/CursorImage.h"
#include "toolkit/display/DesktopScale.h"
#include "toolkit/display/DisplayLook.h"
#include "toolkit/display/DisplayServer.h"
#include "toolkit/display/DisplayShared.h"
#include "toolkit/display/LaunchToken.h"
#include "toolkit/display/RequestQueue.h"
#include "toolkit/display/SingleTouch.h"
#include "toolkit/display/WindowManagerModel.h"
#include "toolkit/display/x11/X11Atoms.h"
#include "toolkit/display/x11/X11Clipboard.h"
#include "toolkit/display/x11/X11Cursors.h"
#include "toolkit/display/x11/X11FrameExtents.h"
#include "toolkit/display/x11/X11FrameMemory.h"
#include "toolkit/display/x11/X11Icon.h"
#include "toolkit/display/x11/X11InputMethod.h"
#include "toolkit/display/x11/X11Keyboard.h"
#include "toolkit/display/x11/X11Settings.h"
#include "toolkit/display/x11/X11StartupNotice.h"
#include "toolkit/display/x11/X11XInput.h"
#include "toolkit/kernel/SystemTime.h"
#include "toolkit/support/InterfaceDefs.h"

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

std::atomic<bool> gOpen{false};

// WM_NORMAL_HINTS flags and the gravity that keeps the content where the program put it.
constexpr uint32 kUSPosition = 1, kPPosition = 4, kPMinSize = 16, kPMaxSize = 32,
                 kPWinGravity = 512;
constexpr uint32 kStaticGravity = 10;
// WM_HINTS flags.
constexpr uint32 kInputHint = 1, kStateHint = 2, kWindowGroupHint = 64;
constexpr uint32 kNormalState = 1;

uint32 ButtonBit(uint8 button) {
    switch (button) {
    case 1:
        return B_PRIMARY_MOUSE_BUTTON;
    case 2:
        return B_TERTIARY_MOUSE_BUTTON;
    case 3:
        return B_SECONDARY_MOUSE_BUTTON;
    default:
        return 0;
    }
}

// How the screen's pixels are laid out, and how a frame's xRGB pixel becomes one.
struct PixelFormat {
    int depth = 0;
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    uint32 red = 0, green = 0, blue = 0;
    bool lsbFirst = true;
    // The frame's own layout: rows go to the server as they are.
    bool Direct() const {
        return bitsPerPixel == 32 && depth == 24 && red == 0xff0000 && green == 0xff00 &&
               blue == 0xff && lsbFirst;
    }
    int BytesPerPixel() const { return bitsPerPixel / 8; }

    static int Shift(uint32 mask) { return mask ? __builtin_ctz(mask) : 0; }
    static int Bits(uint32 mask) { return __builtin_popcount(mask); }
    static uint32 Scale(uint32 value8, uint32 mask) {
        const int bits = Bits(mask);
        return bits >= 8 ? (value8 << (bits - 8)) << Shift(mask)
                         : (value8 >> (8 - bits)) << Shift(mask);
    }
    uint32 Pixel(uint32 xrgb) const {
        uint32 p = Scale((xrgb >> 16) & 0xff, red) | Scale((xrgb >> 8) & 0xff, green) |
                   Scale(xrgb & 0xff, blue);
        // A depth-32 visual's remaining bits are alpha: opaque.
        if (depth == 32)
            p |= ~(red | green | blue);
        return p;
    }
    uint32 Pixel(rgb_color c) const {
        return Pixel((uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue);
    }
    void Store(uint8* out, uint32 pixel) const {
        const int n = BytesPerPixel();
        for (int i = 0; i < n; i++)
            out[lsbFirst ? i : n - 1 - i] = uint8(pixel >> (8 * i));
    }
};

const char* ConnectionProblem(int code) {
    switch (code) {
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return "the X server lacks an extension the program uses";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory for the X connection";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
        return "a request too long for the X server";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "the display name cannot be read";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the display has no such screen";
    default:
        return "the connection to the X server was lost";
    }
}

// The root window's RESOURCE_MANAGER text, where the desktop keeps Xft.dpi.
std::string RootResources(xcb_connection_t* c, xcb_window_t root) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1u << 20),
        nullptr);
    std::string text;
    if (reply) {
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return text;
}

} // namespace

struct X11Display::Impl {
    struct Native {
        xcb_window_t xid = 0;
        bool mapped = false;       // the server says it is viewable
        bool mapRequested = false; // we asked for it to be on the screen
        bool reparented = false;   // a window manager put a frame around it
        bool gone = false;         // destroyed by someone else
        bool iconSet = false;
        bool placed = false; // mapped once: its place is the manager's and the user's now
        // The message that ends the launcher's feedback for the startup id this window
        // carries, sent once the window is on the screen; empty when there is none.
        std::string startupRemove;
        // What the window shows, kept in the server, so that an expose or a resize is
        // answered from there and the program keeps no copy: frames bring only what
        // changed. It may be a little larger than the window, to have room to grow.
        xcb_pixmap_t content = XCB_NONE;
        int contentWidth = 0, contentHeight = 0;
        bool painted = false; // a frame has come
        DisplayPointerShape pointerShape = DisplayPointerShape::Arrow;
        xcb_cursor_t cursor = XCB_NONE; // as the server was last told
        // The pointer has come into it. Until it does the window shows no cursor, and
        // none is read from the theme.
        bool pointerCame = false;
    };

    // Set up by Open before the thread starts, read-only afterwards.
    xcb_connection_t* c = nullptr;
    int screenNumber = 0;
    xcb_screen_t* screen = nullptr;
    xcb_window_t root = 0;
    xcb_visualid_t visual = 0;
    PixelFormat format;
    size_t maxRequestBytes = 0;
    bool shape = false;
    // Frames go to the server through shared memory: MIT-SHM is there and the server
    // runs on this machine. Cleared for good when the server cannot attach a segment.
    std::atomic<bool> sharedMemory{false};
    uint8 shmCompletion = 0; // the event type of a finished shared-memory put
    // Lets frame memory that outlives the display know it has gone.
    struct SharedMemoryLink {
        std::mutex lock;
        Impl* impl = nullptr;
    };
    std::shared_ptr<SharedMemoryLink> memoryLink = std::make_shared<SharedMemoryLink>();
    X11Atoms atoms{};
    xcb_window_t leader = 0; // hidden: the clipboard's window and the group leader
    xcb_gcontext_t gc = 0;
    bigtime_t openStart = 0;
    std::string hostName;
    std::string windowClass; // WM_CLASS, from the application's identity

    DisplayServer server;
    std::atomic<NativeWindowId> nextId{1};
    std::atomic<bigtime_t> firstFrame{0};
    std::atomic<int> threadId{0};

    // Guards what other threads read: copies of what the display thread keeps in the
    // model (the scales, the work area) and the X windows.
    mutable std::mutex infoLock;
    BRect screenFrame;
    BRect workArea;
    PixelScale defaultScale;
    std::map<NativeWindowId, PixelScale> scales;
    std::map<NativeWindowId, xcb_window_t> handles;

    // Display thread only.
    WindowManagerModel model;
    std::map<NativeWindowId, Native> natives;
    std::map<xcb_window_t, NativeWindowId> byXid;
    std::unique_ptr<X11Keyboard> keyboard;
    std::unique_ptr<X11Clipboard> clipboard;
    std::unique_ptr<X11Clipboard> primary;
    // The pointer through XInput 2 where the server has it; core events otherwise.
    std::unique_ptr<X11XInput> xinput;
    SingleTouch touch;

    // The object that keeps `selection`; the clipboard's for any other, which refuses
    // what it does not hold.
    X11Clipboard& SelectionOf(xcb_atom_t selection) {
        return selection == primary->Selection() ? *primary : *clipboard;
    }
    bigtime_t SelectionDeadline() const {
        const bigtime_t a = clipboard->NextDeadline(), b = primary->NextDeadline();
        return a == 0 ? b : b == 0 ? a : std::min(a, b);
    }
    // Opened at the first text focus when XMODIFIERS names a server; null until then,
    // and for good without one.
    std::unique_ptr<X11InputMethod> inputMethod;
    bool inputMethodTried = false;
    std::unique_ptr<X11Cursors> cursors;
    // The desktop's settings manager (XSETTINGS), followed while the program runs: the
    // window that owns its selection (0 while none runs) and what it publishes.
    x11_settings::Atoms settingsAtoms;
    xcb_window_t settingsOwner = 0;
    x11_settings::Settings settings;
    std::unique_ptr<X11FrameExtents> frameExtents;
    NativeWindowId focusApplied = 0; // the window we last gave the X focus to
    NativeWindowId nativeFocus = 0;  // the window of ours the server says has it
    // The sequence of our latest xcb_set_input_focus: focus events the server made before
    // it got there tell of a focus already moved on.
    std::optional<uint32> focusRequest;
    // The window that request named, until the server says it has the focus: that news
    // is our own choice coming back, which the model may have moved on from since (to a
    // window still on its way to the screen).
    NativeWindowId focusAsked = 0;
    bool focusChanged = false;
    // Where the last EnterNotify put the pointer, until the next pointer event.
    struct Crossing {
        xcb_window_t window;
        int16_t rootX, rootY, eventX, eventY;
        bool operator==(const Crossing&) const = default;
    };
    std::optional<Crossing> enteredAt;
    xcb_timestamp_t lastTime = XCB_CURRENT_TIME;
    std::vector<uint8> scratch;
    // Frames the server still reads from shared memory, by the put's sequence number,
    // oldest first: their memory goes back to the window only when the put is done.
    struct PendingPut {
        unsigned int sequence;
        std::shared_ptr<const FrameMemory> memory;
    };
    std::deque<PendingPut> pendingPuts;

    ~Impl() {
        inputMethod.reset();
        cursors.reset();
        frameExtents.reset();
        if (c)
            xcb_disconnect(c);
    }

    bool OnThread() const { return server.OnThread(); }

    // The model and the toolkit count logical pixels, the server device pixels: places
    // on the screen at the desktop's scale, a window's own sizes at the window's.
    PixelScale ScreenScale() const { return model.DefaultScale(); }
    // The screen's logical pixel that holds device pixel `device`; left of the screen
    // stays left of it.
    int Logical(int device) const { return ScreenScale().ToLogical(device); }
    // Where the model puts the pointer on device pixel (deviceX, deviceY) of the screen.
    BPoint LogicalPoint(int deviceX, int deviceY) const {
        const double s = ScreenScale().Value();
        return BPoint(float(deviceX / s), float(deviceY / s));
    }

    // A window's X geometry: the outer corner, the content's size, the border's width.
    struct DeviceGeometry {
        int x, y, width, height, border;
    };
    DeviceGeometry Geometry(const WindowManagerModel::Window& w) const {
        const WindowManagerModel::DeviceSpan span = model.OnScreen(w);
        const int b = w.Border() * w.scale.Whole();
        return {span.left, span.top, std::max(1, span.right - span.left - 2 * b),
                std::max(1, span.bottom - span.top - 2 * b), b};
    }

    // The copies other threads read of what the model holds.
    void PublishScales() {
        {
            std::lock_guard guard(infoLock);
            defaultScale = model.DefaultScale();
            scales.clear();
            for (const WindowManagerModel::Window& w : model.Windows())
                scales[w.id] = w.scale;
        }
        // A window at a new scale takes the cursors of that scale.
        for (auto& [id, n] : natives)
            ApplyCursor(id, n);
    }

    // Gives the X window the cursor of its shape at its scale, where that is another.
    void ApplyCursor(NativeWindowId id, Native& n) {
        if (!cursors || n.gone || !n.pointerCame)
            return;
        const xcb_cursor_t cursor = cursors->Cursor(n.pointerShape, model.Scale(id));
        if (cursor == n.cursor)
            return;
        n.cursor = cursor;
        xcb_change_window_attributes(c, n.xid, XCB_CW_CURSOR, &cursor);
    }

    void SetPointerShape(NativeWindowId id, DisplayPointerShape shape) {
        auto found = natives.find(id);
        if (found == natives.end())
            return;
        found->second.pointerShape = shape;
        ApplyCursor(id, found->second);
    }

    // Queues a request; what it asks of the server has been sent by the time the request
    // counts as done, so that a program idle by IdleTracker is idle on the server too.
    bool Post(std::function<void()> request) {
        return server.Post([this, request = std::move(request)] {
            request();
            xcb_flush(c);
        });
    }

    [[noreturn]] static void Die(const char* what) { DisplayServer::Fatal(what); }

    // The thread's loop: events first, then requests, then sleep until either comes.
    void Main() {
        threadId = int(syscall(SYS_gettid));
        std::vector<pollfd> fds = {{xcb_get_file_descriptor(c), POLLIN, 0}};
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                Handle(event);
                std::free(event);
            }
            if (int error = xcb_connection_has_error(c))
                Die(ConnectionProblem(error));
            EndOfBatch();
            xcb_flush(c);
            // A flush that had to wait for the server reads what the server sent
            // meanwhile into the connection's queue, where poll() would not see it.
            if (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) {
                Handle(event);
                std::free(event);
                continue;
            }
            if (server.StopWanted())
                break;
            bool woken = false;
            if (!server.Wait(fds, NextDeadline(), &woken))
                Die("cannot wait for the X server");
            if (fds[0].revents & (POLLERR | POLLHUP))
                Die(ConnectionProblem(XCB_CONN_ERROR));
            server.RunPending();
            clipboard->Expire(system_time());
            primary->Expire(system_time());
            for (xcb_window_t xid : frameExtents->Expire(system_time()))
                UpdateMapping(IdOf(xid));
            ApplyModel();
        }
        server.Queue().Close();
        server.RunPending();
        inputMethod.reset();
        for (auto& [id, n] : natives)
            if (n.xid && !n.gone)
                xcb_destroy_window(c, n.xid);
        xcb_flush(c);
    }

    // When the thread must wake up though nothing comes: the first of the clipboard's and
    // the frame waits' deadlines; 0 for none.
    bigtime_t NextDeadline() const {
        const bigtime_t clipboardDeadline = SelectionDeadline();
        const bigtime_t frameDeadline = frameExtents->NextDeadline();
        if (clipboardDeadline == 0 || frameDeadline == 0)
            return std::max(clipboardDeadline, frameDeadline);
        return std::min(clipboardDeadline, frameDeadline);
    }

    Native* NativeOf(NativeWindowId id) {
        auto it = natives.find(id);
        return it == natives.end() ? nullptr : &it->second;
    }

    NativeWindowId IdOf(xcb_window_t xid) const {
        auto it = byXid.find(xid);
        return it == byXid.end() ? 0 : it->second;
    }

    void Deliver() {
        model.DeliverEvents();
        ApplyModel();
    }

    // Carries out what the model decided: the focus, and the order of the windows that
    // nothing else keeps on top without a window manager.
    void ApplyModel() {
        const NativeWindowId want = model.Active();
        if (inputMethod)
            inputMethod->SetFocus(want);
        if (want != focusApplied) {
            Native* n = NativeOf(want);
            if (want == 0) {
                focusApplied = 0;
            } else if (n && n->mapped && !n->gone) {
                focusRequest =
                    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, n->xid, XCB_CURRENT_TIME)
                        .sequence;
                focusAsked = want;
                focusApplied = want;
            }
        }
    }

    void RestackOverlays() {
        for (const WindowManagerModel::Window& w : model.Windows()) {
            if (w.windowSpec.kind == DisplayWindowKind::Titled || !w.Visible())
                continue;
            if (Native* n = NativeOf(w.id); n && !n->gone) {
                const uint32 above = XCB_STACK_MODE_ABOVE;
                xcb_configure_window(c, n->xid, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            }
        }
    }

    void RaiseNative(NativeWindowId id) {
        const WindowManagerModel::Window* w = model.Find(id);
        Native* n = NativeOf(id);
        if (w && n && !n->gone && w->Visible()) {
            const uint32 above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c, n->xid, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
        RestackOverlays();
    }

    // Properties.

    void SetProperty(xcb_window_t xid, xcb_atom_t property, xcb_atom_t type, int format,
                     uint32 count, const void* data) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xid, property, type, uint8(format), count,
                            data);
    }

    void SetTitleProperties(const WindowManagerModel::Window& w, xcb_window_t xid) {
        // A window without a title of its own is named after the program in the window
        // manager's lists; the toolkit's title stays as it was set.
        const std::string title = model.NativeTitle(w);
        SetProperty(xid, atoms._NET_WM_NAME, atoms.UTF8_STRING, 8, uint32(title.size()),
                    title.data());
        // Older readers of WM_NAME know only Latin-1; a title in plain ASCII is that too.
        const bool ascii = std::all_of(title.begin(), title.end(),
                                       [](char ch) { return (unsigned char)ch < 0x80; });
        SetProperty(xid, XCB_ATOM_WM_NAME, ascii ? xcb_atom_t(XCB_ATOM_STRING) : atoms.UTF8_STRING,
                    8, uint32(title.size()), title.data());
    }

    void SetSizeHints(const WindowManagerModel::Window& w, xcb_window_t xid) {
        uint32 hints[18] = {};
        hints[0] = kUSPosition | kPPosition | kPWinGravity;
        const DeviceGeometry g = Geometry(w);
        hints[1] = uint32(g.x + g.border);
        hints[2] = uint32(g.y + g.border);
        hints[3] = uint32(g.width);
        hints[4] = uint32(g.height);
        if (w.FixedSize()) {
            hints[0] |= kPMinSize | kPMaxSize;
            hints[5] = hints[7] = hints[3];
            hints[6] = hints[8] = hints[4];
        }
        hints[17] = kStaticGravity;
        SetProperty(xid, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    }

    void SetIcon(Native& n) {
        if (n.iconSet || n.gone)
            return;
        // Decoded for each window and let go at once: few windows ever get one (the main
        // window, an alert), and the pixels would otherwise stay in memory for good.
        std::vector<uint32> icon = X11Icon::NetWmIcon();
        // Without big requests the largest sizes may not fit into one.
        const size_t maxCardinals = maxRequestBytes / 4 - 64;
        while (icon.size() > maxCardinals && icon.size() >= 2) {
            // Drop the last (largest) size.
            size_t at = 0, last = 0;
            while (at + 2 <= icon.size()) {
                last = at;
                at += 2 + size_t(icon[at]) * icon[at + 1];
            }
            icon.resize(last);
        }
        if (!icon.empty())
            SetProperty(n.xid, atoms._NET_WM_ICON, XCB_ATOM_CARDINAL, 32, uint32(icon.size()),
                        icon.data());
        n.iconSet = true;
    }

    // Requests, run on the display thread.

    void Create(NativeWindowId id, const DisplayWindowSpec& windowSpec, DisplayEventSink sink) {
        WindowManagerModel::Window& w = model.Add(id, windowSpec, std::move(sink));
        Native& n = natives[id];
        n.xid = xcb_generate_id(c);
        const bool floating = w.IsFloating();
        uint32 values[5];
        int count = 0;
        uint32 mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_BIT_GRAVITY;
        values[count++] = XCB_BACK_PIXMAP_NONE;
        values[count++] = format.Pixel(kFloatingBorderColor);
        values[count++] = XCB_GRAVITY_NORTH_WEST;
        if (floating) {
            mask |= XCB_CW_OVERRIDE_REDIRECT;
            values[count++] = 1;
        }
        mask |= XCB_CW_EVENT_MASK;
        // With XInput 2 the buttons and motion come through it instead.
        const uint32 corePointer = xinput ? 0
                                          : XCB_EVENT_MASK_BUTTON_PRESS |
                                                XCB_EVENT_MASK_BUTTON_RELEASE |
                                                XCB_EVENT_MASK_POINTER_MOTION;
        values[count++] = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                          XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | corePointer |
                          XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                          XCB_EVENT_MASK_FOCUS_CHANGE |
                          // The window manager tells its frame in a property.
                          (floating ? 0 : XCB_EVENT_MASK_PROPERTY_CHANGE);
        const DeviceGeometry g = Geometry(w);
        xcb_create_window(c, uint8(format.depth), n.xid, root, int16(g.x), int16(g.y),
                          uint16(g.width), uint16(g.height), uint16(g.border),
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values);
        if (xinput)
            xinput->SelectOn(n.xid);
        byXid[n.xid] = id;
        // The window may have taken a scale of its own to fit the work area.
        PublishScales();
        {
            std::lock_guard guard(infoLock);
            handles[id] = n.xid;
        }

        SetTitleProperties(w, n.xid);
        SetProperty(n.xid, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32(windowClass.size()),
                    windowClass.data());
        const uint32 pid = uint32(getpid());
        SetProperty(n.xid, atoms._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1, &pid);
        SetProperty(n.xid, atoms.WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8, uint32(hostName.size()),
                    hostName.data());
        const xcb_atom_t type = floating      ? atoms._NET_WM_WINDOW_TYPE_TOOLTIP
                                : w.IsModal() ? atoms._NET_WM_WINDOW_TYPE_DIALOG
                                              : atoms._NET_WM_WINDOW_TYPE_NORMAL;
        SetProperty(n.xid, atoms._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32, 1, &type);
        if (floating) {
            // Not there for the pointer: an empty input region lets it through to the
            // window beneath.
            if (shape)
                xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                     XCB_CLIP_ORDERING_UNSORTED, n.xid, 0, 0, 0, nullptr);
            const uint32 hints[9] = {kInputHint, 0, 0, 0, 0, 0, 0, 0, 0};
            SetProperty(n.xid, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
            return;
        }
        const xcb_atom_t protocols[] = {atoms.WM_DELETE_WINDOW, atoms._NET_WM_PING};
        SetProperty(n.xid, atoms.WM_PROTOCOLS, XCB_ATOM_ATOM, 32, 2, protocols);
        const uint32 hints[9] = {
            kInputHint | kStateHint | kWindowGroupHint, 1, kNormalState, 0, 0, 0, 0, 0, leader};
        SetProperty(n.xid, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        SetSizeHints(w, n.xid);
        TakeStartupId(n);
        if (w.IsModal()) {
            const xcb_atom_t state = atoms._NET_WM_STATE_MODAL;
            SetProperty(n.xid, atoms._NET_WM_STATE, XCB_ATOM_ATOM, 32, 1, &state);
        }
        if (firstFrame != 0)
            SetIcon(n);
        // Asked once the properties by which the manager decorates it are set.
        frameExtents->Request(n.xid, system_time());
    }

    // The first ordinary window carries the launcher's startup id, by which the desktop
    // knows it for the window of that launch.
    void TakeStartupId(Native& n) {
        const std::string id = LaunchToken::TakeStartupId();
        n.startupRemove = x11_startup::RemoveMessage(id);
        if (!n.startupRemove.empty())
            SetProperty(n.xid, atoms._NET_STARTUP_ID, atoms.UTF8_STRING, 8, uint32(id.size()),
                        id.data());
    }

    void Destroy(NativeWindowId id) {
        if (inputMethod)
            inputMethod->WindowGone(id);
        model.Remove(id);
        if (Native* n = NativeOf(id)) {
            if (!n->gone)
                xcb_destroy_window(c, n->xid);
            if (n->content != XCB_NONE)
                xcb_free_pixmap(c, n->content);
            frameExtents->Forget(n->xid);
            byXid.erase(n->xid);
            natives.erase(id);
        }
        {
            std::lock_guard guard(infoLock);
            handles.erase(id);
            scales.erase(id);
        }
        if (focusApplied == id)
            focusApplied = 0;
        if (nativeFocus == id)
            nativeFocus = 0;
        Deliver();
    }

    // Maps or unmaps the X window to match the model: a window 0 pixels in either
    // direction cannot exist on the screen, so it stays unmapped.
    void UpdateMapping(NativeWindowId id) {
        const WindowManagerModel::Window* w = model.Find(id);
        Native* n = NativeOf(id);
        if (!w || !n || n->gone)
            return;
        const bool want = w->Visible();
        if (want && !n->mapRequested) {
            // Mapped once its place counts the manager's frame.
            if (frameExtents->Waiting(n->xid))
                return;
            if (w->IsModal())
                PlaceDialog(id);
            n->mapRequested = true;
            n->placed = true;
            xcb_map_window(c, n->xid);
            RaiseNative(id);
        } else if (!want && n->mapRequested) {
            n->mapRequested = false;
            n->mapped = false;
            xcb_unmap_window(c, n->xid);
            if (focusApplied == id)
                focusApplied = 0;
        } else if (want) {
            RestackOverlays();
        }
    }

    // An alert stands over the window it belongs to: transient for it, where the model
    // placed it when it was shown.
    void PlaceDialog(NativeWindowId id) {
        const WindowManagerModel::Window* w = model.Find(id);
        Native* n = NativeOf(id);
        if (!w || !n)
            return;
        if (Native* owner = NativeOf(model.OwnerOf(*w)); owner && !owner->gone)
            SetProperty(n->xid, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner->xid);
        const DeviceGeometry g = Geometry(*w);
        const int32 position[2] = {g.x, g.y};
        xcb_configure_window(c, n->xid, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        SetSizeHints(*w, n->xid);
    }

    void Show(NativeWindowId id) {
        if (!model.Show(id))
            return;
        UpdateMapping(id);
        Deliver();
    }

    void Hide(NativeWindowId id) {
        if (!model.Hide(id))
            return;
        UpdateMapping(id);
        Deliver();
    }

    void Move(NativeWindowId id, BPoint leftTop) {
        model.Move(id, int(std::lround(leftTop.x)), int(std::lround(leftTop.y)));
        const WindowManagerModel::Window* w = model.Find(id);
        Native* n = NativeOf(id);
        if (!w || !n || n->gone)
            return;
        const DeviceGeometry g = Geometry(*w);
        const int32 position[2] = {g.x, g.y};
        xcb_configure_window(c, n->xid, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        if (!w->IsFloating())
            SetSizeHints(*w, n->xid);
    }

    void Resize(NativeWindowId id, int width, int height) {
        model.Resize(id, width, height);
        const WindowManagerModel::Window* w = model.Find(id);
        Native* n = NativeOf(id);
        if (!w || !n || n->gone)
            return;
        if (w->width > 0 && w->height > 0) {
            if (!w->IsFloating())
                SetSizeHints(*w, n->xid);
            const DeviceGeometry g = Geometry(*w);
            const uint32 size[2] = {uint32(g.width), uint32(g.height)};
            xcb_configure_window(c, n->xid, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 size);
        }
        UpdateMapping(id);
        PutFromFrame(id, 0, 0, w->scale.ToDevice(w->width), w->scale.ToDevice(w->height));
    }

    void Activate(NativeWindowId id) {
        if (!model.Activate(id))
            return;
        RaiseNative(id);
        Deliver();
    }

    void Raise(NativeWindowId id) {
        model.Raise(id);
        RaiseNative(id);
    }

    void Present(NativeWindowId id, DisplayFrame frame) {
        Native* n = NativeOf(id);
        const WindowManagerModel::Window* w = model.Find(id);
        if (!n || !w)
            return;
        if (frame.scale != w->scale) {
            // Drawn before the window learnt its scale (it took a smaller one to fit the
            // work area, or the desktop's changed): not shown at the wrong size, and the
            // window is told to draw again.
            if (w->shown)
                model.Send(*w, DisplayEvent::Type::Resized);
            Deliver();
            return;
        }
        if (!frame.pixels || n->gone)
            return;
        const int width = w->scale.ToDevice(w->width);
        const int height = w->scale.ToDevice(w->height);
        // Each changed rectangle on its own: the box around them may hold many times
        // the pixels that changed.
        std::vector<Piece> pieces;
        if (frame.parts.empty()) {
            for (const display_shared::DeviceRect& r : display_shared::DamagedDeviceRects(frame))
                pieces.push_back(
                    {r.x, r.y, r.width, r.height, 0, frame.stride / 4, frame.height, r.x, r.y});
        } else {
            for (const DisplayFramePart& part : frame.parts)
                pieces.push_back({part.x, part.y, part.width, part.height, part.offset,
                                  part.stride / 4, part.height, part.column, 0});
        }
        const bool whole = std::any_of(pieces.begin(), pieces.end(), [&](const Piece& p) {
            return p.x <= 0 && p.y <= 0 && p.x + p.width >= width && p.y + p.height >= height &&
                   p.rowPixels - p.fromX >= width && p.rows - p.fromY >= height;
        });
        if (!KeepContent(*n, width, height, whole))
            return;
        std::optional<unsigned int> sharedPut;
        for (size_t i = 0; i < pieces.size(); ++i) {
            Piece piece = pieces[i];
            // Within the window and within the pixels the frame has.
            const int right =
                std::min({piece.x + piece.width, width, piece.x - piece.fromX + piece.rowPixels});
            const int bottom =
                std::min({piece.y + piece.height, height, piece.y - piece.fromY + piece.rows});
            if (piece.x < 0 || piece.y < 0 || right <= piece.x || bottom <= piece.y)
                continue;
            piece.width = right - piece.x;
            piece.height = bottom - piece.y;
            if (std::optional<unsigned int> put =
                    PutPiece(*n, *frame.pixels, piece, i + 1 == pieces.size()))
                sharedPut = put;
            if (n->mapRequested)
                xcb_copy_area(c, n->content, n->xid, gc, int16(piece.x), int16(piece.y),
                              int16(piece.x), int16(piece.y), uint16(piece.width),
                              uint16(piece.height));
        }
        // The server reads shared memory after the request: the frame stays until it says
        // it is done.
        if (sharedPut)
            pendingPuts.push_back({*sharedPut, std::move(frame.pixels)});
        n->painted = true;
        if (n->mapRequested)
            NoteFirstFrame(*w);
    }

    // The window's picture in the server, at least `width` × `height` device pixels: a
    // new pixmap when it outgrew the one it had or shrank far below it, holding what the
    // old one showed, the rest the unpainted colour, unless a frame about to come covers
    // the window (`replaced`). False when the window has no pixels.
    bool KeepContent(Native& n, int width, int height, bool replaced = false) {
        if (width <= 0 || height <= 0)
            return false;
        if (n.content != XCB_NONE && width <= n.contentWidth && height <= n.contentHeight &&
            int64(width) * height * 4 >= int64(n.contentWidth) * n.contentHeight)
            return true;
        // Room to grow by a little, as a pop-up unrolling step by step does.
        const int newWidth = std::min((width + 63) / 64 * 64, 32767);
        const int newHeight = std::min((height + 63) / 64 * 64, 32767);
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, uint8(format.depth), pixmap, n.xid, uint16(newWidth),
                          uint16(newHeight));
        if (replaced) {
            // Only the room to grow.
            const xcb_rectangle_t beyond[2] = {
                {int16(width), 0, uint16(newWidth - width), uint16(newHeight)},
                {0, int16(height), uint16(width), uint16(newHeight - height)}};
            xcb_poly_fill_rectangle(c, pixmap, gc, 2, beyond);
        } else {
            const xcb_rectangle_t all = {0, 0, uint16(newWidth), uint16(newHeight)};
            xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
        }
        if (n.content != XCB_NONE && !replaced) {
            xcb_copy_area(c, n.content, pixmap, gc, 0, 0, 0, 0,
                          uint16(std::min(newWidth, n.contentWidth)),
                          uint16(std::min(newHeight, n.contentHeight)));
        }
        if (n.content != XCB_NONE)
            xcb_free_pixmap(c, n.content);
        n.content = pixmap;
        n.contentWidth = newWidth;
        n.contentHeight = newHeight;
        return true;
    }

    // Puts the part (x, y, width, height) of the window's content, in device pixels, on
    // the screen from the picture the server keeps; before the first frame, the
    // unpainted colour.
    void PutFromFrame(NativeWindowId id, int x, int y, int width, int height) {
        Native* n = NativeOf(id);
        const WindowManagerModel::Window* w = model.Find(id);
        if (!n || !w || n->gone || !n->mapRequested)
            return;
        const int right = std::min(x + width, w->scale.ToDevice(w->width));
        const int bottom = std::min(y + height, w->scale.ToDevice(w->height));
        x = std::max(x, 0);
        y = std::max(y, 0);
        if (right <= x || bottom <= y)
            return;
        if (n->painted && KeepContent(*n, right, bottom)) {
            xcb_copy_area(c, n->content, n->xid, gc, int16(x), int16(y), int16(x), int16(y),
                          uint16(right - x), uint16(bottom - y));
            NoteFirstFrame(*w);
        } else {
            const xcb_rectangle_t rest = {int16(x), int16(y), uint16(right - x),
                                          uint16(bottom - y)};
            xcb_poly_fill_rectangle(c, n->xid, gc, 1, &rest);
        }
    }

    // The first frame of the program has reached the screen once a window that has one
    // is shown.
    void NoteFirstFrame(const WindowManagerModel::Window& w) {
        if (firstFrame != 0 || !w.Visible())
            return;
        SyncWithServer();
        firstFrame = std::max<bigtime_t>(system_time() - openStart, 1);
        // The icon waits for the first frame, which it must not delay.
        for (auto& [otherId, other] : natives)
            if (const WindowManagerModel::Window* ow = model.Find(otherId); ow && !ow->IsFloating())
                SetIcon(other);
    }

    // Waits until the server has carried out every request so far.
    void SyncWithServer() {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // A rectangle of a frame's pixels for the window's picture: `width` × `height` device
    // pixels put at (x, y), read from (fromX, fromY) of an image `rowPixels` wide and
    // `rows` high that starts `offset` bytes into the frame's memory.
    struct Piece {
        int x, y, width, height;
        size_t offset;
        int rowPixels, rows;
        int fromX, fromY;
    };

    // Puts `piece` of `memory` into the window's picture. Through shared memory when the
    // server has the segment: then the put's sequence number, and the server says when it
    // is done (`last`: only for the last put of a frame, which speaks for all of them).
    std::optional<unsigned int> PutPiece(Native& n, const FrameMemory& memory, const Piece& piece,
                                         bool last) {
        const size_t stride = size_t(piece.rowPixels) * 4;
        if (const auto* shared = dynamic_cast<const X11FrameMemory*>(&memory);
            shared && shared->Attached() && format.Direct() &&
            piece.offset + stride * size_t(piece.rows) <= shared->Size()) {
            // The server reads the part straight from the frame.
            const xcb_void_cookie_t put = xcb_shm_put_image(
                c, n.content, gc, uint16(piece.rowPixels), uint16(piece.rows), uint16(piece.fromX),
                uint16(piece.fromY), uint16(piece.width), uint16(piece.height), int16(piece.x),
                int16(piece.y), uint8(format.depth), XCB_IMAGE_FORMAT_Z_PIXMAP, last ? 1 : 0,
                shared->Segment(), uint32(piece.offset));
            return put.sequence;
        }
        const uint8* base = memory.Data() + piece.offset;
        const int bpp = format.BytesPerPixel();
        const int width = piece.width;
        // Rows are padded to the server's scanline unit.
        const size_t pad = size_t(format.scanlinePad / 8);
        const size_t rowBytes = (size_t(width) * bpp + pad - 1) / pad * pad;
        const size_t limit = std::min<size_t>(maxRequestBytes - 64, 4u << 20);
        const int rowsPerPut = int(std::max<size_t>(1, limit / rowBytes));
        const bool contiguous =
            format.Direct() && piece.fromX == 0 && width == piece.rowPixels && stride == rowBytes;
        for (int row = 0; row < piece.height; row += rowsPerPut) {
            const int rows = std::min(rowsPerPut, piece.height - row);
            const uint8* data;
            if (contiguous) {
                // Straight from the frame: no copy at all.
                data = base + size_t(piece.fromY + row) * stride;
            } else {
                scratch.resize(rowBytes * rows);
                for (int r = 0; r < rows; r++) {
                    const uint8* from =
                        base + size_t(piece.fromY + row + r) * stride + size_t(piece.fromX) * 4;
                    uint8* to = scratch.data() + rowBytes * r;
                    if (format.Direct()) {
                        std::memcpy(to, from, size_t(width) * 4);
                    } else {
                        for (int i = 0; i < width; i++) {
                            uint32 p;
                            std::memcpy(&p, from + size_t(i) * 4, 4);
                            format.Store(to + size_t(i) * bpp, format.Pixel(p));
                        }
                    }
                }
                data = scratch.data();
            }
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, n.content, gc, uint16(width), uint16(rows),
                          int16(piece.x), int16(piece.y + row), 0, uint8(format.depth),
                          uint32(rowBytes * rows), data);
        }
        // Once the requests have left, the scratch may shrink again.
        if (scratch.capacity() > (1u << 20)) {
            xcb_flush(c);
            scratch = {};
        }
        return std::nullopt;
    }

    // The server is done with every request up to `sequence` (the low 16 bits an event
    // carries): the frames their puts read from may go.
    void PutsDoneUpTo(uint16_t sequence) {
        while (!pendingPuts.empty() &&
               int16_t(uint16_t(pendingPuts.front().sequence) - sequence) <= 0)
            pendingPuts.pop_front();
    }

    // Asks the server to attach a new segment, on the display thread. A server that
    // cannot (one on another machine behind a local-looking name, say) gets every frame
    // by ordinary requests from then on.
    void Attach(const std::shared_ptr<X11FrameMemory>& memory) {
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_shm_attach_checked(c, memory->Segment(), uint32(memory->SystemId()), 1));
        memory->SetAttached(error == nullptr);
        if (error)
            sharedMemory = false;
        std::free(error);
        memory->Release();
    }

    // Events.

    void SyncPosition(NativeWindowId id, int rootX, int rootY, int eventX, int eventY) {
        const WindowManagerModel::Window* w = model.Find(id);
        if (!w || w->IsFloating())
            return;
        model.MovedByManager(id, Logical(rootX - eventX), Logical(rootY - eventY));
    }

    void Handle(xcb_generic_event_t* event) {
        const uint8 type = event->response_type & 0x7f;
        if (keyboard->EventBase() != 0 && type == keyboard->EventBase()) {
            keyboard->HandleXkbEvent(event);
            return;
        }
        if (shmCompletion != 0 && type == shmCompletion) {
            PutsDoneUpTo(reinterpret_cast<xcb_shm_completion_event_t*>(event)->sequence);
            return;
        }
        if (xinput && xinput->TypeOf(event) != 0) {
            OnXInput(event);
            Deliver();
            return;
        }
        // The input method's conversation with its server goes through events of the
        // connection (client messages, properties, selections); what it sends the
        // program comes back through its hooks.
        if (inputMethod && inputMethod->Filter(event))
            return;
        switch (type) {
        case 0:
            // An error from a request that raced a window's end (a focus given to a
            // window just unmapped, say): nothing to do but let go of what a failed put
            // held, as no completion follows it.
            PutsDoneUpTo(reinterpret_cast<xcb_generic_error_t*>(event)->sequence);
            break;
        case XCB_EXPOSE:
            OnExpose(reinterpret_cast<xcb_expose_event_t*>(event));
            break;
        case XCB_CONFIGURE_NOTIFY:
            Configured(reinterpret_cast<xcb_configure_notify_event_t*>(event));
            break;
        case XCB_REPARENT_NOTIFY:
            OnReparent(reinterpret_cast<xcb_reparent_notify_event_t*>(event));
            break;
        case XCB_MAP_NOTIFY:
            OnMap(reinterpret_cast<xcb_map_notify_event_t*>(event));
            break;
        case XCB_UNMAP_NOTIFY:
            OnUnmap(reinterpret_cast<xcb_unmap_notify_event_t*>(event));
            break;
        case XCB_DESTROY_NOTIFY:
            OnDestroy(reinterpret_cast<xcb_destroy_notify_event_t*>(event));
            break;
        case XCB_CLIENT_MESSAGE:
            OnClientMessage(reinterpret_cast<xcb_client_message_event_t*>(event));
            break;
        case XCB_FOCUS_IN:
            if (!FocusEventIsStale(event))
                OnFocusIn(reinterpret_cast<xcb_focus_in_event_t*>(event));
            break;
        case XCB_FOCUS_OUT:
            if (!FocusEventIsStale(event))
                OnFocusOut(reinterpret_cast<xcb_focus_out_event_t*>(event));
            break;
        case XCB_ENTER_NOTIFY:
            OnEnter(reinterpret_cast<xcb_enter_notify_event_t*>(event));
            break;
        case XCB_LEAVE_NOTIFY:
            OnLeave(reinterpret_cast<xcb_leave_notify_event_t*>(event));
            break;
        case XCB_MOTION_NOTIFY:
            OnMotion(reinterpret_cast<xcb_motion_notify_event_t*>(event));
            break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            OnButton(reinterpret_cast<xcb_button_press_event_t*>(event), type == XCB_BUTTON_PRESS);
            break;
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            OnKey(reinterpret_cast<xcb_key_press_event_t*>(event));
            break;
        case XCB_SELECTION_REQUEST: {
            auto* e = reinterpret_cast<xcb_selection_request_event_t*>(event);
            SelectionOf(e->selection).OnSelectionRequest(e);
            break;
        }
        case XCB_SELECTION_CLEAR: {
            auto* e = reinterpret_cast<xcb_selection_clear_event_t*>(event);
            SelectionOf(e->selection).OnSelectionClear(e);
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            auto* e = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            SelectionOf(e->selection).OnSelectionNotify(e, system_time());
            break;
        }
        case XCB_PROPERTY_NOTIFY:
            OnProperty(reinterpret_cast<xcb_property_notify_event_t*>(event));
            break;
        default:
            break;
        }
        Deliver();
    }

    // The server's events, one handler each.

    void OnExpose(const xcb_expose_event_t* e) {
        if (NativeWindowId id = IdOf(e->window))
            PutFromFrame(id, e->x, e->y, e->width, e->height);
    }

    void OnReparent(const xcb_reparent_notify_event_t* e) {
        if (Native* n = NativeOf(IdOf(e->window)))
            n->reparented = e->parent != root;
    }

    void OnMap(const xcb_map_notify_event_t* e) {
        NativeWindowId id = IdOf(e->window);
        if (Native* n = NativeOf(id)) {
            n->mapped = true;
            if (!n->startupRemove.empty()) {
                x11_startup::Send(c, root, n->xid, atoms._NET_STARTUP_INFO_BEGIN,
                                  atoms._NET_STARTUP_INFO, n->startupRemove);
                n->startupRemove.clear();
            }
            if (model.Active() == id)
                focusApplied = 0; // now it can take the focus
        }
    }

    void OnUnmap(const xcb_unmap_notify_event_t* e) {
        if (Native* n = NativeOf(IdOf(e->window)))
            n->mapped = false;
    }

    // Someone else ended the window: the program is asked to close it.
    void OnDestroy(const xcb_destroy_notify_event_t* e) {
        if (settingsOwner && e->window == settingsOwner) {
            FollowSettingsManager();
            return;
        }
        NativeWindowId id = IdOf(e->window);
        Native* n = NativeOf(id);
        if (!n)
            return;
        n->gone = true;
        n->mapped = false;
        byXid.erase(e->window);
        if (const WindowManagerModel::Window* w = model.Find(id))
            model.Send(*w, DisplayEvent::Type::CloseRequested);
    }

    void OnClientMessage(const xcb_client_message_event_t* e) {
        if (e->window == root && e->type == settingsAtoms.manager && e->format == 32 &&
            e->data.data32[1] == settingsAtoms.selection) {
            FollowSettingsManager();
            return;
        }
        if (e->type != atoms.WM_PROTOCOLS || e->format != 32)
            return;
        const xcb_atom_t protocol = e->data.data32[0];
        if (protocol == atoms.WM_DELETE_WINDOW) {
            model.RequestClose(IdOf(e->window));
        } else if (protocol == atoms._NET_WM_PING) {
            xcb_client_message_event_t reply = *e;
            reply.response_type = XCB_CLIENT_MESSAGE;
            reply.window = root;
            xcb_send_event(c, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                           reinterpret_cast<const char*>(&reply));
        }
    }

    // A focus event the server made before it had our latest xcb_set_input_focus tells of
    // a focus the model has already moved on from; taken for the user's choice, it would
    // activate that window again. xcb widens each event's sequence to the whole request
    // count, which the difference compares across its wrap.
    bool FocusEventIsStale(const xcb_generic_event_t* event) const {
        return focusRequest && int32(event->full_sequence - *focusRequest) < 0;
    }

    void OnFocusIn(const xcb_focus_in_event_t* e) {
        if (e->detail == XCB_NOTIFY_DETAIL_POINTER)
            return;
        if (NativeWindowId id = IdOf(e->event)) {
            nativeFocus = id;
            // Any news of the focus after our request settles it, ours or not.
            if (id != std::exchange(focusAsked, 0))
                focusChanged = true;
        }
    }

    void OnFocusOut(const xcb_focus_out_event_t* e) {
        if (e->detail == XCB_NOTIFY_DETAIL_POINTER)
            return;
        if (IdOf(e->event) == nativeFocus) {
            nativeFocus = 0;
            // Only the window the model holds active losing the focus means that it
            // went to another program. Any other one lost it because the display
            // moved it on (an alert going away, say), and the move is under way.
            if (IdOf(e->event) == model.Active())
                focusChanged = true;
        }
    }

    void OnEnter(const xcb_enter_notify_event_t* e) {
        NativeWindowId id = IdOf(e->event);
        if (!id || e->detail == XCB_NOTIFY_DETAIL_INFERIOR)
            return;
        if (auto n = natives.find(id); n != natives.end() && !n->second.pointerCame) {
            n->second.pointerCame = true;
            ApplyCursor(id, n->second);
        }
        // The scroll valuators moved elsewhere meanwhile.
        if (xinput)
            xinput->ForgetScrollPositions();
        model.SetModifiers(X11Keyboard::Modifiers(e->state));
        SyncPosition(id, e->root_x, e->root_y, e->event_x, e->event_y);
        model.PointerMovedToDevicePixel(e->root_x, e->root_y, id);
        enteredAt = {e->event, e->root_x, e->root_y, e->event_x, e->event_y};
    }

    void OnLeave(const xcb_leave_notify_event_t* e) {
        enteredAt.reset();
        if (!IdOf(e->event) || e->detail == XCB_NOTIFY_DETAIL_INFERIOR)
            return;
        model.PointerLeft(LogicalPoint(e->root_x, e->root_y));
    }

    void OnMotion(const xcb_motion_notify_event_t* e) {
        // The server reports the move that brings the pointer in twice, as the
        // crossing and as a motion to the same place; the window hears of it once.
        const bool repeatsEnter =
            enteredAt &&
            *enteredAt == Crossing{e->event, e->root_x, e->root_y, e->event_x, e->event_y};
        enteredAt.reset();
        NativeWindowId id = IdOf(e->event);
        if (!id || repeatsEnter)
            return;
        model.SetModifiers(X11Keyboard::Modifiers(e->state));
        SyncPosition(id, e->root_x, e->root_y, e->event_x, e->event_y);
        model.PointerMovedToDevicePixel(e->root_x, e->root_y, id);
    }

    void OnButton(const xcb_button_press_event_t* e, bool press) {
        NativeWindowId id = IdOf(e->event);
        if (!id)
            return;
        lastTime = e->time;
        enteredAt.reset();
        model.SetModifiers(X11Keyboard::Modifiers(e->state));
        SyncPosition(id, e->root_x, e->root_y, e->event_x, e->event_y);
        if (model.Pointer() != LogicalPoint(e->root_x, e->root_y))
            model.PointerMovedToDevicePixel(e->root_x, e->root_y, id);
        if (e->detail >= 4 && e->detail <= 7) {
            // The wheel: one notch a press; the toolkit counts down and right.
            if (press) {
                const float dy = e->detail == 4 ? -1.0f : e->detail == 5 ? 1.0f : 0.0f;
                const float dx = e->detail == 6 ? -1.0f : e->detail == 7 ? 1.0f : 0.0f;
                model.Wheel(dx, dy, id);
            }
            return;
        }
        const uint32 bit = ButtonBit(e->detail);
        if (bit == 0)
            return;
        if (press) {
            // A click that activates a window raises it in the model; the server's
            // stacking follows, as no window manager may be there to do it.
            const NativeWindowId wasActive = model.Active();
            model.ButtonPressed(bit, id);
            if (model.Active() != wasActive)
                RaiseNative(model.Active());
        } else {
            model.ButtonReleased(bit, id);
        }
    }

    // XInput 2: motion and buttons go the core events' way, smooth scrolling turns the
    // wheel by fractions of a notch, and one touch point acts as the primary button.
    void OnXInput(xcb_generic_event_t* event) {
        switch (xinput->TypeOf(event)) {
        case XCB_INPUT_MOTION: {
            const auto* e = reinterpret_cast<const xcb_input_motion_event_t*>(event);
            const xcb_motion_notify_event_t core = X11XInput::CoreMotion(e);
            // A scroll turns valuators only; the pointer did not move, and the core
            // protocol would send no motion for it either.
            if (model.Pointer() != LogicalPoint(core.root_x, core.root_y))
                OnMotion(&core);
            if (std::optional<X11XInput::Wheel> wheel = xinput->ScrollFromMotion(e))
                if (NativeWindowId id = IdOf(e->event))
                    model.Wheel(wheel->dx, wheel->dy, id);
            break;
        }
        case XCB_INPUT_BUTTON_PRESS:
        case XCB_INPUT_BUTTON_RELEASE: {
            const auto* e = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
            if (X11XInput::IsEmulatedWheel(e))
                break;
            const xcb_button_press_event_t core = X11XInput::CoreButton(e);
            OnButton(&core, e->event_type == XCB_INPUT_BUTTON_PRESS);
            break;
        }
        case XCB_INPUT_TOUCH_BEGIN:
        case XCB_INPUT_TOUCH_UPDATE:
        case XCB_INPUT_TOUCH_END:
            OnTouch(
                X11XInput::TouchOf(reinterpret_cast<const xcb_input_touch_begin_event_t*>(event)));
            break;
        case XCB_INPUT_HIERARCHY:
        case XCB_INPUT_DEVICE_CHANGED:
            xinput->QueryDevices();
            break;
        default:
            break;
        }
    }

    void OnTouch(const X11XInput::Touch& t) {
        const xcb_motion_notify_event_t& at = t.at;
        const NativeWindowId id = IdOf(at.event);
        if (!id)
            return;
        using Phase = X11XInput::Touch::Phase;
        const SingleTouch::Action action = t.phase == Phase::Begin ? touch.Down(int32(t.id))
                                           : t.phase == Phase::End ? touch.Up(int32(t.id))
                                                                   : touch.Motion(int32(t.id));
        if (action == SingleTouch::Action::None)
            return;
        lastTime = at.time;
        SyncPosition(id, at.root_x, at.root_y, at.event_x, at.event_y);
        model.PointerMovedToDevicePixel(at.root_x, at.root_y, id);
        if (action == SingleTouch::Action::Press) {
            const NativeWindowId wasActive = model.Active();
            SingleTouch::Apply(action, model, id);
            if (model.Active() != wasActive)
                RaiseNative(model.Active());
        } else {
            SingleTouch::Apply(action, model, id);
        }
    }

    void OnKey(xcb_key_press_event_t* e) {
        lastTime = e->time;
        // While a text view has the focus an input method sees the keys first; the
        // ones it does not want come back through its hook.
        if (inputMethod && inputMethod->Forward(IdOf(e->event), e))
            return;
        Key(*e);
    }

    void OnProperty(const xcb_property_notify_event_t* e) {
        if (settingsOwner && e->window == settingsOwner) {
            if (e->atom == settingsAtoms.property)
                SettingsChanged();
            return;
        }
        if (e->window == root) {
            if (e->atom == XCB_ATOM_RESOURCE_MANAGER)
                DesktopChanged();
            else if (e->atom == atoms._NET_WORKAREA || e->atom == atoms._NET_CURRENT_DESKTOP)
                UpdateWorkArea();
            else if (e->atom == atoms._NET_SUPPORTED)
                frameExtents->CheckSupport();
            return;
        }
        if (e->atom == frameExtents->Atom() && e->state == XCB_PROPERTY_NEW_VALUE)
            FrameExtentsChanged(e->window);
        clipboard->OnPropertyNotify(e, system_time());
        primary->OnPropertyNotify(e, system_time());
    }

    // The window manager told the frame it puts around a window, or will put when it is
    // mapped: a window not yet mapped takes the scale and place that fit with it (and is
    // mapped now if it waited for it); for one mapped before, it counts from the next fit.
    void FrameExtentsChanged(xcb_window_t xid) {
        const NativeWindowId id = IdOf(xid);
        Native* n = NativeOf(id);
        const std::optional<X11FrameExtents::Frame> frame = frameExtents->Read(xid);
        if (!n || n->gone)
            return;
        const PixelScale before = model.Scale(id);
        if (frame && model.SetFrame(id, *frame, !n->placed)) {
            PublishScales();
            const WindowManagerModel::Window& w = *model.Find(id);
            // What was drawn at another scale must not reach the screen.
            if (w.scale != before)
                n->painted = false;
            ApplyGeometry(w, *n);
        }
        UpdateMapping(id);
    }

    // Tells the server the window's place and size as the model has them, its size
    // hints first (the window manager holds a fixed-size window to them).
    void ApplyGeometry(const WindowManagerModel::Window& w, const Native& n) {
        if (!w.IsFloating())
            SetSizeHints(w, n.xid);
        const DeviceGeometry g = Geometry(w);
        const uint32 geometry[5] = {uint32(g.x), uint32(g.y), uint32(g.width), uint32(g.height),
                                    uint32(g.border)};
        xcb_configure_window(c, n.xid,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH,
                             geometry);
    }

    // Finds the settings manager that runs now, watches its window (for its settings
    // changing and for its end) and applies what it publishes; the usual values while
    // none runs.
    void FollowSettingsManager() {
        const xcb_window_t owner = x11_settings::Owner(c, settingsAtoms);
        if (owner && owner != settingsOwner) {
            // Watched before its settings are read, so that no change falls between.
            const uint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, owner, XCB_CW_EVENT_MASK, &events);
        }
        settingsOwner = owner;
        SettingsChanged();
    }

    std::optional<int32> Setting(const char* name) const {
        auto it = settings.integers.find(name);
        return it == settings.integers.end() ? std::nullopt : std::optional<int32>(it->second);
    }

    void SettingsChanged() {
        settings = x11_settings::Read(c, settingsAtoms, settingsOwner);
        const std::optional<int32> time = Setting("Net/DoubleClickTime");
        model.SetDoubleClickTime(time && *time > 0 ? bigtime_t(*time) * 1000
                                                   : WindowManagerModel::kDoubleClickTime);
        const std::optional<int32> distance = Setting("Net/DoubleClickDistance");
        model.SetDoubleClickDistance(
            distance && *distance >= 0 ? *distance : WindowManagerModel::kDoubleClickDistance);
        DesktopChanged();
    }

    // The desktop's resources or settings changed (xrdb, a settings daemon): the cursors
    // follow the theme and size they name, and when they bring another scale, every window
    // keeps its logical frame and gets the device size that has at the new scale, and the
    // model tells the shown ones to draw again.
    void DesktopChanged() {
        const std::string resources = RootResources(c, root);
        // Xft/DPI comes in 1024ths of a dot per inch; -1 leaves it to the resources.
        const std::optional<int32> dpi = Setting("Xft/DPI");
        const std::optional<std::string> settingsDpi =
            dpi && *dpi > 0 ? std::optional<std::string>(std::to_string(double(*dpi) / 1024.0))
                            : std::nullopt;
        FollowCursorTheme(resources);
        const PixelScale now = DesktopScale::FromEnvironment(
            resources, settingsDpi ? std::optional<std::string_view>(*settingsDpi) : std::nullopt);
        if (now == ScreenScale())
            return;
        model.SetDefaultScale(now);
        UpdateScreenFrame();
        UpdateWorkArea();
        // A window that leads its scale takes the new one, or the largest below it that
        // still fits the work area; pop-ups and alerts follow their window.
        for (auto& [id, n] : natives) {
            const WindowManagerModel::Window* w = model.Find(id);
            if (!w || (w->windowSpec.kind != DisplayWindowKind::Titled &&
                       model.Find(w->windowSpec.parent)))
                continue;
            model.SetScale(
                id, w->IsFloating() ? now : model.FittingScale(w->width, w->height, now, w->frame));
        }
        PublishScales();
        for (auto& [id, n] : natives) {
            const WindowManagerModel::Window* w = model.Find(id);
            if (w && !n.gone)
                ApplyGeometry(*w, n);
        }
        if (inputMethod)
            inputMethod->SetScale(now);
    }

    // Makes the cursors anew when the theme or its size changed, and gives them to the
    // windows before the old ones go.
    void FollowCursorTheme(const std::string& resources) {
        const std::optional<int32> size = Setting("Xcursor/size");
        const auto theme = settings.strings.find("Xcursor/theme");
        const int logicalSize =
            CursorImage::ThemeSize(size ? std::optional<std::string>(std::to_string(*size))
                                        : DesktopScale::Resource(resources, "Xcursor.size"));
        std::string themeName = CursorImage::ThemeName(
            theme != settings.strings.end() ? std::optional<std::string_view>(theme->second)
                                            : std::nullopt);
        if (cursors && cursors->LogicalSize() == logicalSize && cursors->Theme() == themeName)
            return;
        const std::unique_ptr<X11Cursors> old = std::exchange(
            cursors, std::make_unique<X11Cursors>(c, root, logicalSize, std::move(themeName)));
        for (auto& [id, n] : natives)
            ApplyCursor(id, n);
    }

    // The screen in logical pixels at the desktop's scale: the ones whose device pixels
    // all lie on it.
    BRect LogicalScreen() const {
        return BRect(0, 0, float(Logical(screen->width_in_pixels) - 1),
                     float(Logical(screen->height_in_pixels) - 1));
    }

    void UpdateScreenFrame() {
        std::lock_guard guard(infoLock);
        screenFrame = LogicalScreen();
    }

    // The part of the screen the window manager leaves to windows (_NET_WORKAREA on the
    // current desktop), in logical pixels whose device pixels all lie within it; the
    // whole screen without a window manager that says.
    void UpdateWorkArea() {
        uint32 desktop = 0;
        if (std::optional<std::vector<uint32>> current = RootCardinals(atoms._NET_CURRENT_DESKTOP);
            current && !current->empty())
            desktop = (*current)[0];
        BRect area = LogicalScreen();
        if (std::optional<std::vector<uint32>> areas = RootCardinals(atoms._NET_WORKAREA);
            areas && areas->size() >= 4) {
            const size_t at = size_t(desktop) * 4 + 4 <= areas->size() ? size_t(desktop) * 4 : 0;
            // Within the screen, whatever the manager wrote.
            const int64_t left = std::clamp<int64_t>((*areas)[at], 0, screen->width_in_pixels);
            const int64_t top = std::clamp<int64_t>((*areas)[at + 1], 0, screen->height_in_pixels);
            const int64_t right =
                std::clamp<int64_t>(left + (*areas)[at + 2], left, screen->width_in_pixels);
            const int64_t bottom =
                std::clamp<int64_t>(top + (*areas)[at + 3], top, screen->height_in_pixels);
            const BRect found(float(Logical(int(left) - 1) + 1), float(Logical(int(top) - 1) + 1),
                              float(Logical(int(right)) - 1), float(Logical(int(bottom)) - 1));
            if (found.IsValid())
                area = found;
        }
        model.SetWorkArea(area);
        std::lock_guard guard(infoLock);
        workArea = area;
    }

    // A CARDINAL property of the root window; nothing when it is not set.
    std::optional<std::vector<uint32>> RootCardinals(xcb_atom_t property) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, property, XCB_ATOM_CARDINAL, 0, 1024), nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<std::vector<uint32>> values;
        if (reply->type == XCB_ATOM_CARDINAL && reply->format == 32) {
            const auto* data = static_cast<const uint32*>(xcb_get_property_value(reply));
            values.emplace(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    // A key press or release, from the server or handed back by the input method.
    void Key(const xcb_key_press_event_t& e) {
        model.SetModifiers(X11Keyboard::Modifiers(e.state));
        if ((e.response_type & 0x7f) == XCB_KEY_RELEASE) {
            model.KeyUp(e.detail);
            return;
        }
        XkbKeyboard::Press key = keyboard->Press(e.detail);
        if (key.bytes.empty())
            return;
        DisplayEvent down;
        down.bytes = std::move(key.bytes);
        down.key = e.detail;
        down.latin = key.latin;
        model.KeyDown(std::move(down));
    }

    void SetTextInput(NativeWindowId id, const DisplayTextInput& state) {
        Native* n = NativeOf(id);
        if (!n || n->gone)
            return;
        if (!inputMethod) {
            // Nothing is opened before a view takes text, nor without a server named.
            if (!state.enabled || inputMethodTried)
                return;
            inputMethodTried = true;
            const std::string name = X11InputMethod::ServerName(std::getenv("XMODIFIERS"));
            if (name.empty())
                return;
            X11InputMethod::Hooks hooks;
            hooks.key = [this](const xcb_key_press_event_t& e) {
                Key(e);
                Deliver();
            };
            hooks.text = [this](NativeWindowId id, DisplayEvent text) {
                model.TextInput(id, std::move(text));
                Deliver();
            };
            inputMethod = std::make_unique<X11InputMethod>(c, screenNumber, name, std::move(hooks));
            inputMethod->SetFocus(model.Active());
        }
        inputMethod->SetTextInput(id, n->xid, state, model.Scale(id));
    }

    void Configured(const xcb_configure_notify_event_t* e) {
        const NativeWindowId id = IdOf(e->window);
        const WindowManagerModel::Window* w = model.Find(id);
        Native* n = NativeOf(id);
        // Nobody but this display moves or resizes a pop-up.
        if (!w || !n || w->IsFloating())
            return;
        int x = e->x, y = e->y;
        // A window manager's own notice gives the place on the screen; the server's
        // gives it in the parent, which is the manager's frame once there is one.
        const bool synthetic = e->response_type & 0x80;
        if (!synthetic && n->reparented) {
            // A frame's child reports where it stands in the frame; ask for the screen.
            xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, e->window, root, 0, 0), nullptr);
            if (!t)
                return;
            x = t->dst_x;
            y = t->dst_y;
            std::free(t);
        }
        model.MovedByManager(id, Logical(x), Logical(y));
        const DeviceGeometry g = Geometry(*w);
        if (e->width == g.width && e->height == g.height)
            return;
        if (w->FixedSize()) {
            // Nothing holds the size hints without a window manager: put the size back.
            const uint32 size[2] = {uint32(g.width), uint32(g.height)};
            xcb_configure_window(c, n->xid, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 size);
            return;
        }
        if (!w->Visible())
            return;
        model.ResizedByManager(id, w->scale.ToLogical(e->width), w->scale.ToLogical(e->height));
    }

    // Decisions that a burst of events could reverse are made once the burst is over.
    void EndOfBatch() {
        if (!focusChanged)
            return;
        focusChanged = false;
        const NativeWindowId instead = model.NativeFocus(nativeFocus);
        if (instead != 0) {
            // A pop-up or a window an alert blocks got the focus: hand it on.
            focusApplied = 0;
            RaiseNative(instead);
        } else if (nativeFocus != 0) {
            focusApplied = nativeFocus;
        }
        Deliver();
    }
};

namespace {

// Whether DISPLAY names a server on this machine, one that can attach this process's
// shared memory.
bool ServerIsLocal() {
    char* host = nullptr;
    int displayNumber = 0, screenNumber = 0;
    if (!xcb_parse_display(nullptr, &host, &displayNumber, &screenNumber))
        return false;
    const bool local = host == nullptr || *host == '\0' || std::strcmp(host, "unix") == 0;
    std::free(host);
    return local;
}

} // namespace

std::unique_ptr<X11Display> X11Display::Open(std::string* error) {
    auto fail = [error](const std::string& problem) {
        if (error)
            *error = problem;
        return nullptr;
    };
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return fail("cannot open a display: no X display is available (is DISPLAY set?)");
    if (gOpen.exchange(true))
        return fail("cannot open a display: one is already open in this program");
    auto impl = std::make_unique<Impl>();
    impl->openStart = system_time();
    auto failOpen = [&](const std::string& problem) {
        impl.reset();
        gOpen = false;
        return fail(problem);
    };
    int& screenNumber = impl->screenNumber;
    impl->c = xcb_connect(name, &screenNumber);
    if (int code = xcb_connection_has_error(impl->c)) {
        (void)code;
        return failOpen(std::string("cannot open a display: cannot connect to the X server at ") +
                        name);
    }
    const xcb_setup_t* setup = xcb_get_setup(impl->c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; i++)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return failOpen("cannot open a display: the X display has no such screen");
    impl->screen = screens.data;
    impl->root = impl->screen->root;
    impl->visual = impl->screen->root_visual;

    // The screen's visual must be one whose pixels the frames can become directly.
    const xcb_visualtype_t* visualType = nullptr;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(impl->screen); d.rem;
         xcb_depth_next(&d)) {
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
             xcb_visualtype_next(&v)) {
            if (v.data->visual_id == impl->visual) {
                visualType = v.data;
                impl->format.depth = d.data->depth;
            }
        }
    }
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
         xcb_format_next(&f)) {
        if (f.data->depth == impl->format.depth) {
            impl->format.bitsPerPixel = f.data->bits_per_pixel;
            impl->format.scanlinePad = f.data->scanline_pad;
        }
    }
    const int depth = impl->format.depth;
    if (!visualType || visualType->_class != XCB_VISUAL_CLASS_TRUE_COLOR ||
        (depth != 16 && depth != 24 && depth != 32) ||
        (impl->format.bitsPerPixel != 16 && impl->format.bitsPerPixel != 32)) {
        return failOpen("cannot open a display: the X screen is " + std::to_string(depth) + "-bit" +
                        (visualType && visualType->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                             ? std::string(" TrueColor")
                             : std::string(" and not TrueColor")) +
                        "; Atomarium needs a 16-, 24- or 32-bit TrueColor screen");
    }
    impl->format.red = visualType->red_mask;
    impl->format.green = visualType->green_mask;
    impl->format.blue = visualType->blue_mask;
    impl->format.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

    if (!impl->atoms.Intern(impl->c))
        return failOpen("cannot open a display: the X server does not answer");
    impl->maxRequestBytes = size_t(xcb_get_maximum_request_length(impl->c)) * 4;
    const xcb_query_extension_reply_t* shapeExt = xcb_get_extension_data(impl->c, &xcb_shape_id);
    impl->shape = shapeExt && shapeExt->present;
    const xcb_query_extension_reply_t* shmExt = xcb_get_extension_data(impl->c, &xcb_shm_id);
    if (shmExt && shmExt->present && ServerIsLocal() && impl->format.bitsPerPixel == 32) {
        if (xcb_shm_query_version_reply_t* version =
                xcb_shm_query_version_reply(impl->c, xcb_shm_query_version(impl->c), nullptr)) {
            impl->sharedMemory = true;
            impl->shmCompletion = uint8(shmExt->first_event + XCB_SHM_COMPLETION);
            std::free(version);
        }
    }

    if (!impl->server.Valid())
        return failOpen("cannot open a display: no wake-up for the display thread");

    const DisplayIdentity identity = Display::Identity();
    impl->model.SetApplicationName(identity.name);
    // WM_CLASS: the instance and the class, each ending in a null.
    impl->windowClass = identity.command + '\0' + identity.command + '\0';

    // The hidden window that owns the clipboard and leads the program's window group.
    impl->leader = xcb_generate_id(impl->c);
    const uint32 leaderEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(impl->c, XCB_COPY_FROM_PARENT, impl->leader, impl->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &leaderEvents);
    xcb_change_property(impl->c, XCB_PROP_MODE_REPLACE, impl->leader, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32(impl->windowClass.size()),
                        impl->windowClass.data());
    impl->gc = xcb_generate_id(impl->c);
    const uint32 gcValues[2] = {impl->format.Pixel(kUnpaintedColor), 0};
    xcb_create_gc(impl->c, impl->gc, impl->root, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES,
                  gcValues);
    impl->keyboard = std::make_unique<X11Keyboard>(impl->c);
    impl->xinput = X11XInput::Open(impl->c, impl->root);
    impl->clipboard =
        std::make_unique<X11Clipboard>(impl->c, impl->atoms, impl->leader, impl->maxRequestBytes,
                                       impl->atoms.CLIPBOARD, impl->atoms.ATOMARIUM_CLIPBOARD);
    impl->primary =
        std::make_unique<X11Clipboard>(impl->c, impl->atoms, impl->leader, impl->maxRequestBytes,
                                       XCB_ATOM_PRIMARY, impl->atoms.ATOMARIUM_PRIMARY);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0)
        impl->hostName = host;
    // The scale follows the desktop's resources, which live on the root window, and its
    // settings manager, which tells every client on the root window when it starts.
    const uint32 rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(impl->c, impl->root, XCB_CW_EVENT_MASK, &rootEvents);
    impl->frameExtents = std::make_unique<X11FrameExtents>(
        impl->c, impl->root, impl->atoms._NET_SUPPORTED, impl->atoms._NET_REQUEST_FRAME_EXTENTS,
        impl->atoms._NET_FRAME_EXTENTS);
    impl->settingsAtoms = x11_settings::Intern(impl->c, screenNumber);
    impl->FollowSettingsManager();
    impl->UpdateScreenFrame();
    impl->UpdateWorkArea();
    impl->PublishScales();
    xcb_flush(impl->c);

    Impl* p = impl.get();
    impl->memoryLink->impl = p;
    impl->server.Start([p] { p->Main(); });
    return std::unique_ptr<X11Display>(new X11Display(std::move(impl)));
}

X11Display::X11Display(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}

X11Display::~X11Display() {
    fImpl->server.Stop();
    {
        std::lock_guard guard(fImpl->memoryLink->lock);
        fImpl->memoryLink->impl = nullptr;
    }
    fImpl.reset();
    gOpen = false;
}

NativeWindowId X11Display::CreateWindow(const DisplayWindowSpec& windowSpec,
                                        DisplayEventSink sink) {
    NativeWindowId id = fImpl->nextId++;
    fImpl->Post([p = fImpl.get(), id, windowSpec, sink = std::move(sink)] {
        p->Create(id, windowSpec, sink);
    });
    return id;
}

void X11Display::DestroyWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Destroy(id); });
}

void X11Display::ShowWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Show(id); });
}

void X11Display::HideWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Hide(id); });
}

void X11Display::SetTitle(NativeWindowId id, const std::string& title) {
    fImpl->Post([p = fImpl.get(), id, title] {
        p->model.SetTitle(id, title);
        const WindowManagerModel::Window* w = p->model.Find(id);
        Impl::Native* n = p->NativeOf(id);
        if (w && n && !n->gone)
            p->SetTitleProperties(*w, n->xid);
    });
}

void X11Display::MoveWindow(NativeWindowId id, BPoint leftTop) {
    fImpl->Post([p = fImpl.get(), id, leftTop] { p->Move(id, leftTop); });
}

void X11Display::ResizeWindow(NativeWindowId id, int width, int height) {
    fImpl->Post([p = fImpl.get(), id, width, height] { p->Resize(id, width, height); });
}

void X11Display::ActivateWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Activate(id); });
}

void X11Display::RaiseWindow(NativeWindowId id) {
    fImpl->Post([p = fImpl.get(), id] { p->Raise(id); });
}

std::shared_ptr<FrameMemory> X11Display::NewFrameMemory(NativeWindowId id, size_t size) {
    // A small frame (a pop-up's, a few changed fields) goes faster in requests than a
    // segment is made, attached and waited for: the server's word that it has read one
    // would wake this thread at every step of a pop-up unrolling.
    constexpr size_t kLeastShared = 256 * 1024;
    if (!fImpl->sharedMemory || size < kLeastShared)
        return Display::NewFrameMemory(id, size);
    const uint32 segment = xcb_generate_id(fImpl->c);
    auto detach = [link = fImpl->memoryLink](uint32_t segment) {
        std::lock_guard guard(link->lock);
        if (Impl* p = link->impl)
            p->Post([p, segment] { xcb_shm_detach(p->c, segment); });
    };
    std::shared_ptr<X11FrameMemory> memory = X11FrameMemory::Create(size, segment, detach);
    if (!memory)
        return Display::NewFrameMemory(id, size);
    fImpl->Post([p = fImpl.get(), weak = std::weak_ptr<X11FrameMemory>(memory)] {
        if (std::shared_ptr<X11FrameMemory> memory = weak.lock())
            p->Attach(memory);
    });
    return memory;
}

bool X11Display::KeepsContent(NativeWindowId id) const {
    (void)id;
    return true;
}

void X11Display::SetPointerShape(NativeWindowId id, DisplayPointerShape shape) {
    fImpl->Post([impl = fImpl.get(), id, shape] { impl->SetPointerShape(id, shape); });
}

void X11Display::SetTextInput(NativeWindowId id, const DisplayTextInput& state) {
    fImpl->Post([impl = fImpl.get(), id, state] { impl->SetTextInput(id, state); });
}

void X11Display::PresentFrame(NativeWindowId id, DisplayFrame frame) {
    fImpl->Post([p = fImpl.get(), id, frame = std::move(frame)]() mutable {
        p->Present(id, std::move(frame));
    });
}

PixelScale X11Display::WindowScale(NativeWindowId id) const {
    // The desktop's, unless the window took a smaller one to fit the work area; pop-ups
    // and alerts have their window's. The desktop's until the window is made.
    std::lock_guard guard(fImpl->infoLock);
    auto it = fImpl->scales.find(id);
    return it != fImpl->scales.end() ? it->second : fImpl->defaultScale;
}

BRect X11Display::ScreenFrame() const {
    std::lock_guard guard(fImpl->infoLock);
    return fImpl->screenFrame;
}

BRect X11Display::WorkArea() const {
    std::lock_guard guard(fImpl->infoLock);
    return fImpl->workArea;
}

std::string X11Display::ClipboardText() {
    if (fImpl->OnThread())
        return fImpl->clipboard->OwnedText().value_or(std::string());
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = promise->get_future();
    RequestClipboardText([promise](std::optional<std::string> text) {
        promise->set_value(text.value_or(std::string()));
    });
    return result.get();
}

void X11Display::SetClipboardText(const std::string& text) {
    fImpl->Post([p = fImpl.get(), text] { p->clipboard->SetText(text, p->lastTime); });
}

void X11Display::RequestClipboardText(std::function<void(std::optional<std::string>)> done) {
    RequestSelection(fImpl->atoms.CLIPBOARD, std::move(done));
}

void X11Display::SetPrimarySelection(const std::string& text) {
    fImpl->Post([p = fImpl.get(), text] { p->primary->SetText(text, p->lastTime); });
}

void X11Display::RequestPrimarySelection(std::function<void(std::optional<std::string>)> done) {
    RequestSelection(XCB_ATOM_PRIMARY, std::move(done));
}

void X11Display::RequestSelection(uint32 selection,
                                  std::function<void(std::optional<std::string>)> done) {
    auto shared =
        std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
    if (!fImpl->Post([p = fImpl.get(), shared, selection] {
            p->SelectionOf(selection).Request(std::move(*shared), system_time());
        }))
        (*shared)(std::nullopt);
}

bigtime_t X11Display::FirstFrameLatency() const {
    return fImpl->firstFrame;
}

int X11Display::ThreadId() const {
    return fImpl->threadId;
}

uint32 X11Display::NativeHandle(NativeWindowId id) const {
    std::lock_guard guard(fImpl->infoLock);
    auto it = fImpl->handles.find(id);
    return it == fImpl->handles.end() ? 0 : it->second;
}
