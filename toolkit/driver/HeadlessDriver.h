#pragma once

#include "toolkit/app/BApplication.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/display/headless/HeadlessImage.h"
#include "toolkit/support/BPoint.h"
#include "toolkit/support/BRect.h"
#include "toolkit/support/SupportDefs.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class BView;
class BWindow;

// Thrown when the driver cannot do what it was asked: a wait that timed out, a key
// name it does not know, a window it cannot lock. Tests let it fail them loudly.
class DriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs real windows on the headless display, for tests and tools: it installs the
// display, runs an application on a thread of its own (Run loops in the thread that
// calls it), and injects input as a user would, then waits until everything is idle.
//
//     HeadlessDriver driver;
//     driver.Start(std::make_unique<MyApp>());    // returns once ReadyToRun has run
//     driver.Click(window, BPoint(10, 10));         // window-content coordinates
//     driver.WaitUntilIdle();
//     driver.WithLock(window, [&] { ... read views ... });
//
// Input calls return once the input is queued; call WaitUntilIdle before looking at
// the outcome. Everything here is meant for one controlling thread.
class HeadlessDriver {
public:
    // A screen of screenWidth x screenHeight logical pixels at `scale` device pixels per
    // logical pixel (see HeadlessDisplay); every coordinate here stays logical.
    explicit HeadlessDriver(int screenWidth = 1024, int screenHeight = 768, PixelScale scale = 1);
    // Stops the application if it still runs, then shuts the display down.
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    HeadlessDisplay& Screen() const { return *fDisplay; }

    // The application. Start runs `app` (a plain BApplication when null) and waits
    // until its ReadyToRun has returned and everything is idle.
    void Start(std::unique_ptr<BApplication> app = nullptr);
    // Posts B_QUIT_REQUESTED to the application and waits for Run to return; then
    // quits every window still open and deletes the application. False when Run did
    // not return within the timeout (the application is then left running).
    bool Stop(bigtime_t timeoutMicros = 10'000'000);
    // Waits for Run to return without asking (after the application quit by itself);
    // then cleans up as Stop does. False on a timeout.
    bool WaitForEnd(bigtime_t timeoutMicros = 10'000'000);
    bool IsRunning() const;
    BApplication* Application() const { return fApp.get(); }

    // Waits until the display has carried out every request and every looper is idle
    // with its views drawn. Throws DriverError on a timeout.
    void WaitUntilIdle(bigtime_t timeoutMicros = 10'000'000);
    bool TryWaitUntilIdle(bigtime_t timeoutMicros = 10'000'000);

    // Pointer, in screen coordinates.
    void MovePointer(BPoint screen);
    void Press(uint32 buttons = 1);
    void Release(uint32 buttons = 1);
    void Click(BPoint screen, uint32 buttons = 1);
    void Wheel(float dx, float dy);
    // The same in a window's content coordinates or a view's own coordinates.
    void MovePointer(BWindow* window, BPoint where);
    void Click(BWindow* window, BPoint where, uint32 buttons = 1);
    void MovePointer(BView* view, BPoint where);
    void Click(BView* view, BPoint where, uint32 buttons = 1);
    // Moves in `steps` equal steps from the pointer's position to `screen`.
    void Glide(BPoint screen, int steps);

    // Keyboard: text typed character by character; a named key as in "Tab",
    // "Shift+Tab", "Enter", "Ctrl+C" (throws DriverError for an unknown name).
    void TypeText(const std::string& utf8);
    void PressKey(const std::string& name);
    void SetModifiers(uint32 modifiers);
    // An input method at work on the active window: the text it composes, with its caret
    // at byte `cursor` (-1: none; an empty text ends composing), and the text it finished.
    void Compose(const std::string& preedit, int32 cursor = -1);
    void Commit(const std::string& text);

    // The window manager.
    void Activate(BWindow* window);
    void DeactivateAll();
    void RequestClose(BWindow* window);

    // Windows of the application, in its window list's order.
    std::vector<BWindow*> Windows() const;
    // The first window with that title; null when none.
    BWindow* FindWindow(const std::string& title) const;
    bool HasWindow(const BWindow* window) const;
    // The display's id of a window (0 before its first Show).
    uint32 NativeId(BWindow* window) const;

    // Runs `body` with the window locked; throws DriverError when the lock fails.
    void WithLock(BWindow* window, const std::function<void()>& body) const;
    // Visits the window's views top down (parents before children) with the window
    // locked; `depth` is 0 for the views added to the window itself. The visitor
    // returns true to stop.
    void VisitViews(BWindow* window,
                    const std::function<bool(BView* view, int depth)>& visitor) const;
    // Finders, with the window locked for the search. The views they return are safe
    // to use only under the window's lock.
    BView* FindViewByName(BWindow* window, const std::string& name) const;
    // A control, box, string view or tab view's tab whose label (or text) is `label`.
    BView* FindViewByLabel(BWindow* window, const std::string& label) const;
    template <class T>
    std::vector<T*> FindViewsOf(BWindow* window) const {
        std::vector<T*> found;
        VisitViews(window, [&found](BView* view, int) {
            if (T* match = dynamic_cast<T*>(view))
                found.push_back(match);
            return false;
        });
        return found;
    }
    // The screen rectangle a view covers, read under the lock.
    BRect ScreenFrame(BView* view) const;

    // Pictures, as the display has them now: the last frame a window presented, or
    // the whole screen.
    HeadlessImage WindowImage(BWindow* window) const;
    HeadlessImage ScreenImage() const;
    // The same written as PNG files; throws DriverError when writing fails.
    void SaveWindowPng(BWindow* window, const std::string& path) const;
    void SaveScreenPng(const std::string& path) const;

private:
    void Finish();
    BPoint WindowToScreen(BWindow* window, BPoint where) const;

    HeadlessDisplay* fDisplay; // owned by the Display registry
    std::unique_ptr<BApplication> fApp;
    std::thread fAppThread;
    struct RunState;
    std::shared_ptr<RunState> fRunState;
};
