/*
 * Runs an application on a second thread over a headless display, while the controlling thread
 * injects input and reads back windows, views and pictures. Start sets the application, its run
 * state and its thread together, and a successful WaitForEnd takes them down again, after which
 * Start may be called anew. The run thread reports its end through the shared RunState. Input goes
 * straight to the display; calls that take a view or window first convert the point under that
 * window's lock and let go of it before injecting.
 */
#include "toolkit/driver/HeadlessDriver.h"

#include "toolkit/app/BApplication.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BBox.h"
#include "toolkit/interface/BControl.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/render/FontConfiguration.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

constexpr const char* kDriverSignature = "application/x-vnd.atomarium-driver";
// A message the application does not know: its answer tells that the loop runs and
// that ReadyToRun, which comes first, has returned.
constexpr uint32 kPing = FourCC("_drp");

// Walks depth first, parent before children. All levels share `stop`, so a hit deep in the tree
// ends the loops of every caller above it.
void Visit(BView* view, int depth, const std::function<bool(BView*, int)>& visitor, bool* stop) {
    if (*stop)
        return;
    if (visitor(view, depth)) {
        *stop = true;
        return;
    }
    // The count is read anew each round, so a visitor that adds or removes children shifts which
    // ones are still visited.
    for (int32 i = 0; i < view->CountChildren() && !*stop; ++i)
        Visit(view->ChildAt(i), depth + 1, visitor, stop);
}

} // namespace

// Shared by the driver and the run thread, so a detached thread can still lock and signal it after
// the driver is gone. `done` is read and written only under `lock`.
struct HeadlessDriver::RunState {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

HeadlessDriver::HeadlessDriver(int screenWidth, int screenHeight, PixelScale scale) {
    // Tests and tools draw with the pinned fonts, so that their pictures are the same on
    // every machine.
    FontConfiguration::UsePinned();
    auto display = std::make_unique<HeadlessDisplay>(screenWidth, screenHeight, scale);
    // Taken before the move below empties `display`.
    fDisplay = display.get();
    Display::Install(std::move(display));
}

HeadlessDriver::~HeadlessDriver() {
    // The result is not needed: after a timeout the thread is still joinable, which the next test
    // finds.
    if (fApp)
        Stop();
    // Destroying a std::thread that is still joinable would end the process, hence the detach.
    if (fAppThread.joinable()) {
        // Run never returned; the application cannot be cleaned up safely, so it is
        // left to the end of the process rather than deleted under a running loop.
        fAppThread.detach();
        (void)fApp.release();
    }
    Display::Shutdown();
}

// ---------------------------------------------------------------------------------
// The application.

void HeadlessDriver::Start(std::unique_ptr<BApplication> app) {
    // Also holds after the application's Run has returned by itself, until Stop or WaitForEnd has
    // cleaned up.
    if (fApp)
        throw DriverError("HeadlessDriver: an application is already running");
    if (!app)
        app = std::make_unique<BApplication>(kDriverSignature);
    // Stored before the wait below, so when Start throws, the application is still there for Stop
    // or the destructor to end.
    fApp = std::move(app);
    fRunState = std::make_shared<RunState>();
    BApplication* application = fApp.get();
    std::shared_ptr<RunState> state = fRunState;
    // Captures the application and a share of the state, not `this`, because the thread may
    // outlive the driver.
    fAppThread = std::thread([application, state] {
        application->Run();
        std::lock_guard guard(state->lock);
        // Set only after Run has returned, so whoever sees it knows that the loop is over.
        state->done = true;
        state->ended.notify_all();
    });
    BMessage ping(kPing);
    BMessage reply;
    // Delivery may take as long as it needs, but the reply must come within 10 seconds (10'000'000
    // microseconds).
    if (BMessenger(nullptr, application)
            .SendMessage(&ping, &reply, B_INFINITE_TIMEOUT, 10'000'000) != B_OK)
        throw DriverError("HeadlessDriver: the application did not get ready");
    WaitUntilIdle();
}

// False before Start and again after Finish, which drops the state, as well as once Run has
// returned.
bool HeadlessDriver::IsRunning() const {
    if (!fRunState)
        return false;
    std::lock_guard guard(fRunState->lock);
    return !fRunState->done;
}

bool HeadlessDriver::Stop(bigtime_t timeoutMicros) {
    if (!fApp)
        return true;
    // When Run has already returned there is no loop left to take the message, and only the
    // cleanup remains. After a timeout everything stays in place, so Stop can be called again.
    if (IsRunning())
        fApp->PostMessage(B_QUIT_REQUESTED);
    return WaitForEnd(timeoutMicros);
}

bool HeadlessDriver::WaitForEnd(bigtime_t timeoutMicros) {
    if (!fApp)
        return true;
    {
        // The inner block releases the lock before the cleanup: Finish drops the driver's share of
        // the state, and the mutex must not be destroyed while held.
        std::unique_lock guard(fRunState->lock);
        // The condition is tested before waiting, so an end that came earlier is not missed, and a
        // spurious wakeup does not count as one.
        if (!fRunState->ended.wait_for(guard, std::chrono::microseconds(timeoutMicros),
                                       [this] { return fRunState->done; }))
            return false;
    }
    // Brief, since the thread has only to release the lock and leave. Without the join, a later
    // Start would assign over a joinable thread, which ends the process.
    fAppThread.join();
    Finish();
    return true;
}

void HeadlessDriver::Finish() {
    // Windows that the application left open would outlive it; end them as its
    // quit path would.
    while (fApp->CountWindows() > 0) {
        // Index 0 each time, as the loop relies on Quit taking the window off the list. Quit needs
        // the window locked and ends it, so no Unlock follows.
        BWindow* window = fApp->WindowAt(0);
        if (window != nullptr && window->Lock())
            window->Quit();
    }
    fApp.reset();
    fRunState.reset();
    // The variant that does not throw, because the destructor comes through here too and an
    // exception leaving it would end the process.
    TryWaitUntilIdle();
}

void HeadlessDriver::WaitUntilIdle(bigtime_t timeoutMicros) {
    // The message gives whole milliseconds, so 1500 microseconds reads as 1 ms. The pending count
    // is taken after the wait has failed and may already be lower than it was then.
    if (!TryWaitUntilIdle(timeoutMicros))
        throw DriverError(
            "HeadlessDriver: still busy after " + std::to_string(timeoutMicros / 1000) + " ms (" +
            std::to_string(IdleTracker::Default().Pending()) + " pieces of work pending)");
}

bool HeadlessDriver::TryWaitUntilIdle(bigtime_t timeoutMicros) {
    return fDisplay->WaitUntilIdle(timeoutMicros);
}

// ---------------------------------------------------------------------------------
// Input.

void HeadlessDriver::MovePointer(BPoint screen) {
    fDisplay->MovePointer(screen);
}
void HeadlessDriver::Press(uint32 buttons) {
    fDisplay->PressButton(buttons);
}
void HeadlessDriver::Release(uint32 buttons) {
    fDisplay->ReleaseButton(buttons);
}
void HeadlessDriver::Click(BPoint screen, uint32 buttons) {
    fDisplay->Click(screen, buttons);
}
void HeadlessDriver::Wheel(float dx, float dy) {
    fDisplay->Wheel(dx, dy);
}

// The lock is held for the conversion only, so the window is free to handle the input that
// follows.
BPoint HeadlessDriver::WindowToScreen(BWindow* window, BPoint where) const {
    BPoint screen;
    WithLock(window, [&] { screen = window->ConvertToScreen(where); });
    return screen;
}

void HeadlessDriver::MovePointer(BWindow* window, BPoint where) {
    MovePointer(WindowToScreen(window, where));
}

void HeadlessDriver::Click(BWindow* window, BPoint where, uint32 buttons) {
    Click(WindowToScreen(window, where), buttons);
}

void HeadlessDriver::MovePointer(BView* view, BPoint where) {
    BPoint screen;
    // A view that is in no window gives a null window here, and WithLock throws.
    WithLock(view->Window(), [&] { screen = view->ConvertToScreen(where); });
    MovePointer(screen);
}

void HeadlessDriver::Click(BView* view, BPoint where, uint32 buttons) {
    BPoint screen;
    WithLock(view->Window(), [&] { screen = view->ConvertToScreen(where); });
    Click(screen, buttons);
}

// Each point is worked out from the start, so rounding errors do not add up. From x = 0 to 10 in 4
// steps the pointer goes to 3, 5, 8 and 10 (2.5 and 7.5 round up). A fractional target is rounded
// as well.
void HeadlessDriver::Glide(BPoint screen, int steps) {
    const BPoint from = fDisplay->PointerPosition();
    // Zero or negative steps become one jump, which also keeps the division below from dividing by
    // zero.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        MovePointer(BPoint(std::round(from.x + (screen.x - from.x) * t),
                           std::round(from.y + (screen.y - from.y) * t)));
    }
}

void HeadlessDriver::TypeText(const std::string& utf8) {
    fDisplay->TypeText(utf8);
}

void HeadlessDriver::Compose(const std::string& preedit, int32 cursor) {
    fDisplay->Compose(preedit, cursor);
}

void HeadlessDriver::Commit(const std::string& text) {
    fDisplay->Commit(text);
}

void HeadlessDriver::PressKey(const std::string& name) {
    if (!fDisplay->PressKeyNamed(name))
        throw DriverError("HeadlessDriver: unknown key name '" + name + "'");
}

void HeadlessDriver::SetModifiers(uint32 modifiers) {
    fDisplay->SetModifiers(modifiers);
}

void HeadlessDriver::Activate(BWindow* window) {
    // NativeId throws for a window that is no longer in the application's list, so a closed one
    // never reaches the display.
    fDisplay->ActivateWindow(NativeId(window));
}

void HeadlessDriver::DeactivateAll() {
    fDisplay->DeactivateAll();
}

void HeadlessDriver::RequestClose(BWindow* window) {
    fDisplay->RequestClose(NativeId(window));
}

// ---------------------------------------------------------------------------------
// Windows and views.

std::vector<BWindow*> HeadlessDriver::Windows() const {
    std::vector<BWindow*> windows;
    if (!fApp)
        return windows;
    for (int32 i = 0; i < fApp->CountWindows(); ++i) {
        if (BWindow* window = fApp->WindowAt(i))
            windows.push_back(window);
    }
    return windows;
}

BWindow* HeadlessDriver::FindWindow(const std::string& title) const {
    for (BWindow* window : Windows()) {
        // Kept outside the locked part so that the lock is released before returning. A window
        // that cannot be locked is passed over.
        bool match = false;
        if (window->Lock()) {
            match = title == window->Title();
            window->Unlock();
        }
        if (match)
            return window;
    }
    return nullptr;
}

bool HeadlessDriver::HasWindow(const BWindow* window) const {
    // Compares addresses and never looks into `window`, so the pointer may be one whose window has
    // closed.
    for (BWindow* w : Windows()) {
        if (w == window)
            return true;
    }
    return false;
}

uint32 HeadlessDriver::NativeId(BWindow* window) const {
    // The list is checked before the window is touched, since the pointer may be stale.
    if (window == nullptr || !HasWindow(window))
        throw DriverError("HeadlessDriver: no such window");
    return window->DisplayWindowId();
}

void HeadlessDriver::WithLock(BWindow* window, const std::function<void()>& body) const {
    if (window == nullptr || !window->Lock())
        throw DriverError("HeadlessDriver: cannot lock the window");
    // Whatever `body` throws goes on to the caller, but the window is unlocked first; otherwise
    // its own thread would stay blocked. `body` must not end the window, as it is unlocked
    // afterwards.
    try {
        body();
    } catch (...) {
        window->Unlock();
        throw;
    }
    window->Unlock();
}

void HeadlessDriver::VisitViews(BWindow* window,
                                const std::function<bool(BView*, int)>& visitor) const {
    WithLock(window, [&] {
        // One flag for all top-level views, so a hit under the first also skips the others.
        bool stop = false;
        for (int32 i = 0; i < window->CountChildren() && !stop; ++i)
            Visit(window->ChildAt(i), 0, visitor, &stop);
    });
}

BView* HeadlessDriver::FindViewByName(BWindow* window, const std::string& name) const {
    BView* found = nullptr;
    VisitViews(window, [&](BView* view, int) {
        // A view without a name matches nothing, not even an empty `name`. Among equal names the
        // first in visiting order wins.
        if (view->Name() != nullptr && name == view->Name())
            found = view;
        return found != nullptr;
    });
    return found;
}

BView* HeadlessDriver::FindViewByLabel(BWindow* window, const std::string& label) const {
    BView* found = nullptr;
    VisitViews(window, [&](BView* view, int) {
        // Stays null for a view of any other type, which then never matches, even when `label` is
        // empty.
        const char* text = nullptr;
        if (auto* control = dynamic_cast<BControl*>(view))
            text = control->Label();
        else if (auto* box = dynamic_cast<BBox*>(view))
            text = box->Label();
        else if (auto* string = dynamic_cast<BStringView*>(view))
            text = string->Text();
        if (text != nullptr && label == text)
            found = view;
        return found != nullptr;
    });
    return found;
}

BRect HeadlessDriver::ScreenFrame(BView* view) const {
    BRect frame;
    // Bounds are in the view's own coordinates, so they are read and converted under one lock,
    // before a layout change can come between.
    WithLock(view->Window(), [&] { frame = view->ConvertToScreen(view->Bounds()); });
    return frame;
}

// ---------------------------------------------------------------------------------
// Pictures.

HeadlessImage HeadlessDriver::WindowImage(BWindow* window) const {
    return fDisplay->WindowImage(NativeId(window));
}

HeadlessImage HeadlessDriver::ScreenImage() const {
    return fDisplay->ScreenImage();
}

void HeadlessDriver::SaveWindowPng(BWindow* window, const std::string& path) const {
    std::string error;
    // The picture is taken first, so an unknown window throws from NativeId before any file is
    // written.
    if (!WindowImage(window).WritePng(path, &error))
        throw DriverError("HeadlessDriver: " + error);
}

void HeadlessDriver::SaveScreenPng(const std::string& path) const {
    std::string error;
    if (!ScreenImage().WritePng(path, &error))
        throw DriverError("HeadlessDriver: " + error);
}
