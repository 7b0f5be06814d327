#include "toolkit/display/Display.h"

#include "toolkit/display/sdl/SdlDisplay.h"
#include "toolkit/display/wayland/WaylandDisplay.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex gLock;
std::unique_ptr<Display> gDisplay;
std::string gOpenError;
bool gOpenFailed = false;

} // namespace

Display* Display::Current() {
    std::lock_guard lock(gLock);
    if (!gDisplay && !gOpenFailed) {
        std::string error;
        // A Wayland session first; when its compositor cannot be reached but an X
        // server can, the program runs there.
        if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
            gDisplay = WaylandDisplay::Open(&error);
            if (const char* x11 = std::getenv("DISPLAY"); !gDisplay && x11 && *x11)
                error.clear();
        }
        if (!gDisplay && error.empty())
            gDisplay = SdlDisplay::Open(&error);
        if (!gDisplay) {
            // Remember the failure: trying again on every window would print the same
            // error many times and cost a connection attempt each time.
            gOpenFailed = true;
            gOpenError = error;
        }
    }
    return gDisplay.get();
}

std::string Display::OpenError() {
    std::lock_guard lock(gLock);
    return gOpenError;
}

void Display::Install(std::unique_ptr<Display> display) {
    std::unique_ptr<Display> old;
    {
        std::lock_guard lock(gLock);
        old = std::move(gDisplay);
        gDisplay = std::move(display);
        gOpenFailed = false;
        gOpenError.clear();
    }
    // The old display's thread is joined outside the lock, so that work it finishes
    // may still ask for the current display.
    old.reset();
}

void Display::Shutdown() {
    Install(nullptr);
}

void Display::RequestClipboardText(std::function<void(std::optional<std::string>)> done) {
    std::string text = ClipboardText();
    if (text.empty())
        done(std::nullopt);
    else
        done(std::move(text));
}
