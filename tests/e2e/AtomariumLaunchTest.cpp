// The program started by a launcher that shows startup feedback: its first window
// carries the launch's id, and the launcher hears that the launch is complete.

#include "tests/e2e/AtomariumX11Fixture.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// What a launcher hears: the startup messages sent to the root window, put together
// from their 20-byte pieces. Connected before the program starts, so that nothing it
// sends is missed.
class StartupListener {
public:
    bool Open(const std::string& display) {
        fC = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(fC))
            return false;
        fRoot = xcb_setup_roots_iterator(xcb_get_setup(fC)).data->root;
        fBegin = Intern("_NET_STARTUP_INFO_BEGIN");
        fMore = Intern("_NET_STARTUP_INFO");
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_void_cookie_t cookie =
            xcb_change_window_attributes_checked(fC, fRoot, XCB_CW_EVENT_MASK, &events);
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(fC, cookie), &std::free);
        return !error;
    }
    ~StartupListener() {
        if (fC)
            xcb_disconnect(fC);
    }

    // The first whole message (up to its null), or empty when none came in time.
    std::string WaitForMessage(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string text;
        bool started = false;
        while (std::chrono::steady_clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(fC);
            if (!event) {
                pollfd fd{xcb_get_file_descriptor(fC), POLLIN, 0};
                poll(&fd, 1, 50);
                continue;
            }
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (m->format != 8 || (m->type != fBegin && m->type != fMore))
                continue;
            if (m->type == fBegin) {
                text.clear();
                started = true;
            } else if (!started) {
                continue;
            }
            const char* data = reinterpret_cast<const char*>(m->data.data8);
            const size_t length = strnlen(data, 20);
            text.append(data, length);
            if (length < 20)
                return text;
        }
        return {};
    }

    // A window's UTF8_STRING property, or "(none)".
    std::string Utf8Property(xcb_window_t window, const std::string& name) {
        const xcb_atom_t property = Intern(name);
        const xcb_atom_t utf8 = Intern("UTF8_STRING");
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(fC, xcb_get_property(fC, 0, window, property, utf8, 0, 1024),
                                   nullptr),
            &std::free);
        if (!reply || reply->type != utf8)
            return "(none)";
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           size_t(xcb_get_property_value_length(reply.get())));
    }

private:
    xcb_atom_t Intern(const std::string& name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(fC, xcb_intern_atom(fC, 0, uint16_t(name.size()), name.data()),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t* fC = nullptr;
    xcb_window_t fRoot = 0;
    xcb_atom_t fBegin = 0, fMore = 0;
};

// An id as a launcher may make it, longer than one piece and with what the message must
// quote: a space, quotes and a backslash, and a key of its own that must stay inside
// the value.
constexpr const char* kStartupId = "launch 7 \"q\" \\ ID=other_TIME1234";

class LaunchTest : public AtomariumX11Fixture {
protected:
    LaunchTest() {
        fOptions.windowManager = true;
        fOptions.startupId = kStartupId;
        fBeforeStart = [this] { ASSERT_TRUE(fListener.Open(fServer.Name())); };
    }
    StartupListener fListener;
};

TEST_F(LaunchTest, FirstWindowCarriesTheStartupIdAndTheLaunchIsCompleted) {
    EXPECT_EQ(fListener.Utf8Property(xcb_window_t(fWindow), "_NET_STARTUP_ID"), kStartupId);
    EXPECT_EQ(fListener.WaitForMessage(kFrameTimeout),
              "remove: ID=\"launch 7 \\\"q\\\" \\\\ ID=other_TIME1234\"");
    // The variable goes from the program's environment, which is not to be seen from
    // outside; what the kernel shows is the block it started with.
    std::ifstream environ("/proc/" + std::to_string(fAppPid) + "/environ");
    const std::string block((std::istreambuf_iterator<char>(environ)),
                            std::istreambuf_iterator<char>());
    EXPECT_NE(block.find(std::string("DESKTOP_STARTUP_ID=") + kStartupId), std::string::npos);
    CloseAndExpectCleanExit();
}

} // namespace
