// The X11 display learns the window manager's frame before it maps a window, where the
// manager says it answers _NET_REQUEST_FRAME_EXTENTS, and fits the window with it; a
// manager that says so and stays silent costs one short wait, and without one nothing
// waits at all. The manager here is the test's own: it answers requests and nothing else,
// so the windows go onto the screen unframed, where the test reads their geometry.
#include "toolkit/display/x11/X11Display.h"
#include "toolkit/kernel/IdleTracker.h"

#include "tests/display/EventRecorder.h"
#include "tests/display/X11TestClient.h"
#include "tests/display/XvfbServer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using Type = DisplayEvent::Type;

// Plays the part of a window manager as far as frame extents go, from a thread of its own:
// it says on the root window that it answers requests (unless NotOffered) and, when it
// Answers, sets `frame` (left, right, top, bottom) on each window asked about at once. It
// counts the requests, and sees windows mapped after them.
class FrameManager {
public:
    enum class Mode { Answers, Silent, NotOffered };

    ~FrameManager() { Stop(); }

    bool Start(const std::string& display, std::array<uint32_t, 4> frame, Mode mode) {
        fFrame = frame;
        fMode = mode;
        fStop = false;
        fRequests = 0;
        fConnection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(fConnection))
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data->root;
        fRequest = Atom("_NET_REQUEST_FRAME_EXTENTS");
        fExtents = Atom("_NET_FRAME_EXTENTS");
        // Requests come to the root window as substructure client messages.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(fConnection, root, XCB_CW_EVENT_MASK, &mask);
        const xcb_atom_t supported[] = {fRequest};
        if (mode != Mode::NotOffered)
            xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, root, Atom("_NET_SUPPORTED"),
                                XCB_ATOM_ATOM, 32, 1, supported);
        std::free(
            xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
        fThread = std::thread([this] { Serve(); });
        return true;
    }

    void Stop() {
        fStop = true;
        if (fThread.joinable())
            fThread.join();
        if (fConnection)
            xcb_disconnect(fConnection);
        fConnection = nullptr;
    }

    // Sets the frame of `window` as a manager does when its theme changes.
    void SetFrame(xcb_window_t window, std::array<uint32_t, 4> frame) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, fExtents, XCB_ATOM_CARDINAL, 32, 4,
                            frame.data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }

    // Requests so far: all that came before the last window mapped it has seen.
    int Requests() const { return fRequests; }
    bool SawMapped(xcb_window_t window) const { return fLastMapped == window; }

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            fConnection, xcb_intern_atom(fConnection, 0, uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    void Serve() {
        while (!fStop && !xcb_connection_has_error(fConnection)) {
            pollfd p{xcb_get_file_descriptor(fConnection), POLLIN, 0};
            poll(&p, 1, 10);
            while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_MAP_NOTIFY)
                    fLastMapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                if (type == XCB_CLIENT_MESSAGE && message->type == fRequest) {
                    ++fRequests;
                    if (fMode == Mode::Answers) {
                        xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, message->window,
                                            fExtents, XCB_ATOM_CARDINAL, 32, 4, fFrame.data());
                        xcb_flush(fConnection);
                    }
                }
                std::free(event);
            }
        }
    }

    xcb_connection_t* fConnection = nullptr;
    xcb_atom_t fRequest = 0, fExtents = 0;
    std::array<uint32_t, 4> fFrame{};
    Mode fMode = Mode::Answers;
    std::atomic<bool> fStop{false};
    std::atomic<int> fRequests{0};
    std::atomic<xcb_window_t> fLastMapped{0};
    std::thread fThread;
};

bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A 1366 x 768 screen at Xft.dpi 192, with the main window's 788 x 549 content at (5, 22):
// 1576 x 1098 at 2, too large for it.
class X11FrameExtentsTest : public ::testing::Test {
protected:
    XvfbServer fServer;
    X11TestClient fClient;
    FrameManager fManager;
    std::string fError;

    void SetUp() override {
        if (!XvfbServer::Available())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        ASSERT_TRUE(fServer.Start(1366, 768, &fError)) << fError;
        setenv("DISPLAY", fServer.Name().c_str(), 1);
        unsetenv("GDK_SCALE");
        ASSERT_TRUE(fClient.Open(fServer.Name()));
        fClient.SetRootResources("Xft.dpi:\t192\n");
    }

    static DisplayWindowSpec MainWindow() {
        DisplayWindowSpec windowSpec;
        windowSpec.frame = BRect(5, 22, 792, 570);
        windowSpec.title = "framed";
        windowSpec.resizable = false;
        return windowSpec;
    }

    // Makes and shows a window; its X window once it is on the screen.
    xcb_window_t ShowOnScreen(X11Display& display, EventRecorder& events,
                              NativeWindowId* id = nullptr) {
        const NativeWindowId made = display.CreateWindow(MainWindow(), events.Sink());
        display.ShowWindow(made);
        EXPECT_TRUE(IdleTracker::Default().WaitUntilIdle());
        const xcb_window_t x = display.NativeHandle(made);
        EXPECT_TRUE(Eventually([&] { return fClient.Viewable(x) && fManager.SawMapped(x); }))
            << "never mapped";
        if (id)
            *id = made;
        return x;
    }
};

// Left 4, right 4, top 24, bottom 4 leave 740 rows: 161/120 makes the content 1057 x 737,
// and the frame's top lies on the screen from y 13 (device 26) on. The toolkit is told
// where the window went, and of its scale.
TEST_F(X11FrameExtentsTest, AWindowIsFittedWithTheManagersFrameBeforeItIsMapped) {
    ASSERT_TRUE(fManager.Start(fServer.Name(), {4, 4, 24, 4}, FrameManager::Mode::Answers));
    std::unique_ptr<X11Display> display = X11Display::Open(&fError);
    ASSERT_NE(display, nullptr) << fError;
    EventRecorder events;
    NativeWindowId id = 0;
    const xcb_window_t x = ShowOnScreen(*display, events, &id);
    EXPECT_EQ(display->WindowScale(id).Units(), 161);
    const xcb_rectangle_t g = fClient.Geometry(x);
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.y, 26);
    EXPECT_EQ(g.width, 1057);
    EXPECT_EQ(g.height, 737);
    ASSERT_TRUE(events.WaitForType(Type::Moved));
    EXPECT_EQ(events.OfType(Type::Moved).back().frame.LeftTop(), BPoint(5, 13));
    EXPECT_EQ(fManager.Requests(), 1);

    // Another theme: the window on the screen stays where it is, and the new frame counts
    // from its next fit (the desktop's scale changes to 1.5: 707 rows leave 154/120).
    fManager.SetFrame(x, {1, 1, 60, 1});
    fClient.SetRootResources("Xft.dpi:\t144\n");
    EXPECT_TRUE(Eventually([&] { return display->WindowScale(id).Units() == 154; }))
        << "the window's scale is " << display->WindowScale(id).Units() << "/120";
    EXPECT_TRUE(Eventually([&] { return fClient.Geometry(x).height == 705; }));
    EXPECT_EQ(fClient.Geometry(x).y, PixelScale::FromUnits(180).ToDevice(13));
    display.reset();
}

// A manager that does not offer frame extents is not asked, and nothing waits; one that
// offers them and never answers holds the first window back briefly, and the next not at
// all. Either way the windows go up fitted without a frame.
TEST_F(X11FrameExtentsTest, WithoutAnAnswerAWindowGoesUpUnframedAndOnlyOneWaits) {
    const struct {
        FrameManager::Mode mode;
        int requests;
    } cases[] = {{FrameManager::Mode::NotOffered, 0}, {FrameManager::Mode::Silent, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requests == 0 ? "not offered" : "silent");
        ASSERT_TRUE(fManager.Start(fServer.Name(), {4, 4, 24, 4}, c.mode));
        std::unique_ptr<X11Display> display = X11Display::Open(&fError);
        ASSERT_NE(display, nullptr) << fError;
        std::deque<EventRecorder> events;
        for (int window = 0; window < 2; window++) {
            NativeWindowId id = 0;
            const xcb_window_t x = ShowOnScreen(*display, events.emplace_back(), &id);
            EXPECT_EQ(display->WindowScale(id).Units(), 167);
            EXPECT_EQ(fClient.Geometry(x).y, 4);
        }
        EXPECT_EQ(fManager.Requests(), c.requests);
        display.reset();
        fManager.Stop();
    }
}

} // namespace
