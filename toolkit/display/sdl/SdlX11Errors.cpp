#include "toolkit/display/sdl/SdlX11Errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>

namespace {

std::atomic<XErrorHandler> gPrevious{nullptr};

// SDL wakes the display thread from its wait by sending a client message, over a
// connection of its own, to one of the windows, which may be a pop-up. When the display
// destroys that window on its main connection, the server may get to the destroy
// first and answer the message with BadWindow; Xlib's default handler would end the
// program for it. The wait has ended anyway, so nothing is lost.
int HandleError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    const XErrorHandler previous = gPrevious.load();
    return previous != nullptr ? previous(display, error) : 0;
}

} // namespace

void SdlX11Errors::Install() {
    const XErrorHandler previous = XSetErrorHandler(HandleError);
    if (previous != HandleError)
        gPrevious = previous;
}
