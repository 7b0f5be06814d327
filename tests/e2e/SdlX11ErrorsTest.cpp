// The SDL display's X error policy, on a server of the test's own: a client message to
// a window that has gone passes quietly, any other error reaches the handler before it.

#include "toolkit/display/sdl/SdlX11Errors.h"

#include "tests/display/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

int gPreviousCalls = 0;
int gLastRequest = 0;

int RecordError(Display*, XErrorEvent* error) {
    gPreviousCalls++;
    gLastRequest = error->request_code;
    return 0;
}

TEST(SdlX11ErrorsTest, MessageToAGoneWindowPassesAndOtherErrorsGoOn) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(320, 240, &error)) << error;
    XErrorHandler before = XSetErrorHandler(RecordError);
    SdlX11Errors::Install();
    SdlX11Errors::Install(); // a second time must not make it its own predecessor

    Display* x = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(x, nullptr);
    Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(x, gone);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = gone;
    message.xclient.message_type = XInternAtom(x, "_SDL_WAKEUP", False);
    message.xclient.format = 8;
    XSendEvent(x, gone, False, NoEventMask, &message);
    XSync(x, False);
    EXPECT_EQ(gPreviousCalls, 0);

    XMapWindow(x, gone);
    XSync(x, False);
    EXPECT_EQ(gPreviousCalls, 1);
    EXPECT_EQ(gLastRequest, X_MapWindow);

    XCloseDisplay(x);
    XSetErrorHandler(before);
}

} // namespace
