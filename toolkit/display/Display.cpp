#include "toolkit/display/Display.h"

#include "toolkit/display/DisplayModule.h"
#include "toolkit/display/LaunchToken.h"
#include "toolkit/display/x11/X11Display.h"
#include "toolkit/kernel/LoadedLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <errno.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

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
    // Apart from the display's lock, which is held while a display opens and asks for it.
    std::mutex identityLock;
    std::optional<DisplayIdentity> identity;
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

namespace {

// The displays the toolkit can open, in the order it tries them: each one whose
// variable names a server, the first that opens winning; when none is named the last is
// tried all the same, so that the error says what is missing.
struct DisplayChoice {
    const char* variable;
    std::unique_ptr<Display> (*open)(std::string* error);
};
// The Wayland display is a module of its own, so that an X11 session never loads the
// Wayland libraries. When it cannot be loaded and the X11 display comes next, the one
// line saying why is printed here, as the error of a display that is passed over is not.
std::unique_ptr<Display> OpenWaylandModule(std::string* error) {
    static LoadedLibrary module(kWaylandDisplayModule, "Wayland display",
                                LoadedLibrary::Kind::kModule, false);
    static OpenDisplayEntry open = nullptr;
    if (!module.Open([](auto find) { return find(open, kOpenDisplayEntry); })) {
        *error = "no Wayland display: " + module.Error();
        const char* x11 = std::getenv("DISPLAY");
        if (x11 && *x11)
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error->c_str());
        return nullptr;
    }
    return std::unique_ptr<Display>(open(error));
}

const DisplayChoice kDisplays[] = {
    {"WAYLAND_DISPLAY", OpenWaylandModule},
    {"DISPLAY",
     [](std::string* error) -> std::unique_ptr<Display> { return X11Display::Open(error); }},
};

bool Named(const DisplayChoice& choice) {
    const char* value = std::getenv(choice.variable);
    return value && *value;
}

std::unique_ptr<Display> OpenFromTable(std::string* error) {
    const bool anyNamed = std::any_of(std::begin(kDisplays), std::end(kDisplays), Named);
    for (const DisplayChoice& choice : kDisplays) {
        if (anyNamed ? !Named(choice) : &choice != std::end(kDisplays) - 1)
            continue;
        error->clear();
        if (std::unique_ptr<Display> display = choice.open(error))
            return display;
    }
    return nullptr;
}

} // namespace

Display* Display::Current() {
    std::lock_guard lock(gLock);
    if (!gDisplay && !gOpenFailed) {
        std::string error;
        gDisplay = OpenFromTable(&error);
        if (!gDisplay) {
            // Remember the failure: trying again on every window would print the same
            // error many times and cost a connection attempt each time.
            gOpenFailed = true;
            gOpenError = error;
        }
    }
    return gDisplay.get();
}

void Display::PrepareEnvironment() {
    LaunchToken::TakeFromEnvironment();
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0')
        return;
    // libdbus's own default: the user's bus in the runtime directory, where there is one.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] != '\0') {
        struct stat st;
        if (stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return;
    }
    // An address of no transport libdbus knows: a connection fails at once, and nothing
    // is launched.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

void Display::SetIdentity(const DisplayIdentity& identity) {
    std::lock_guard lock(gState.identityLock);
    gState.identity = identity;
}

DisplayIdentity Display::Identity() {
    {
        std::lock_guard lock(gState.identityLock);
        if (gState.identity)
            return *gState.identity;
    }
    DisplayIdentity identity;
    identity.command = program_invocation_short_name ? program_invocation_short_name : "";
    identity.desktopId = identity.command;
    identity.name = identity.command;
    if (!identity.name.empty() && identity.name[0] >= 'a' && identity.name[0] <= 'z')
        identity.name[0] = char(identity.name[0] - 'a' + 'A');
    return identity;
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
