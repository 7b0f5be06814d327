#include "toolkit/display/Display.h"

#include "toolkit/display/wayland/WaylandDisplay.h"
#include "toolkit/display/x11/X11Display.h"

#include <cstdlib>
#include <mutex>

namespace {

// The current display is not destroyed when the process ends: window threads may still
// be finishing their windows after main has returned, and they call the display as they
// do. It goes only when a test or tool replaces it or shuts it down, and otherwise ends
// with the process.
struct State {
    std::mutex lock;
    std::unique_ptr<Display> display;
    std::string openError;
    bool openFailed = false;
};
State& gState = *new State;
std::mutex& gLock = gState.lock;
std::unique_ptr<Display>& gDisplay = gState.display;
std::string& gOpenError = gState.openError;
bool& gOpenFailed = gState.openFailed;

} // namespace

std::shared_ptr<FrameMemory> Display::NewFrameMemory(NativeWindowId, size_t size) {
    return std::make_shared<FrameMemory>(size);
}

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
            gDisplay = X11Display::Open(&error);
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
