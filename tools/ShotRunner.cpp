/*
 * Carries out parsed actions on an application that runs on another thread, sending input through
 * the virtual screen and looking at windows and views through the driver. Perform turns an action
 * into screen events or a file, then waits for the application to become idle so that the next
 * action meets its result. Windows can go away between two calls, so the code locks one before
 * looking into it and unlocks it before sending input. Close fills fExitStatus, after which
 * Perform refuses further actions and PerformAll stops.
 */
#include "tools/ShotRunner.h"

#include "app/Application1.h"
#include "app/WindowPTEC.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BAlert.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTabView.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/kernel/IdleTracker.h"
#include "toolkit/support/InterfaceDefs.h"
#include "tools/JsonWriter.h"
#include "tools/ViewTreeDump.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// bigtime_t counts microseconds, so this is 30 seconds, and kIdlePoll below is 20 milliseconds.
constexpr bigtime_t kEndTimeout = 30'000'000;
constexpr auto kIdleTimeout = std::chrono::seconds(10);
constexpr bigtime_t kIdlePoll = 20'000;
// This many polls in a row must find nothing but alerts pending, so that a short gap between two
// messages is not taken for idleness.
constexpr int kSettledPolls = 3;

BPoint Centre(BRect rect) {
    return BPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

// Whether the view and every view above it are shown.
bool IsShownInTree(const BView* view) {
    // Walks up to the root because a hidden parent takes its children off the screen with it.
    // Whether the window itself is shown is not looked at; FindButton asks the display for that.
    for (; view != nullptr; view = view->Parent()) {
        if (view->IsHidden())
            return false;
    }
    return true;
}

// The window as a T, looked at under its lock: a window from an earlier snapshot of the
// window list may have gone since, and locking one that has fails safely.
template <class T>
T* LockedCast(BWindow* window) {
    // The lock covers only the cast. The result comes back unlocked, so a caller that goes on to
    // use the window must lock it again and be ready for that to fail.
    if (window == nullptr || !window->Lock())
        return nullptr;
    T* result = dynamic_cast<T*>(window);
    window->Unlock();
    return result;
}

} // namespace

// fDriver is complete before the body runs, so if Start throws, its destructor still cleans up
// although ~ShotRunner does not run.
ShotRunner::ShotRunner(PixelScale scale, int screenWidth, int screenHeight)
    : fDriver(screenWidth, screenHeight, scale) {
    fDriver.Start(std::make_unique<Application1>());
}

// The driver's destructor asks the application to quit if it still runs.
ShotRunner::~ShotRunner() {
    // The script is over: the system asks the program to quit, which takes down an alert
    // still waiting for an answer rather than leaving the quit to wait behind it. The
    // driver's own stop stays as the fallback.
    if (!HasEnded() && fDriver.IsRunning()) {
        fDriver.Screen().RequestQuit();
        fDriver.WaitForEnd(kEndTimeout);
    }
}

bool ShotRunner::WaitUntilIdle() {
    // An alert's Go() blocks the looper that opened it for as long as the alert is up,
    // and the message it is handling counts as pending work all that time. With alerts
    // shown, the application is idle once nothing but those messages is pending.
    const auto deadline = std::chrono::steady_clock::now() + kIdleTimeout;
    int settledPolls = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // This call is also the loop's pause: it waits for up to kIdlePoll, so the loop needs no
        // sleep of its own.
        if (fDriver.TryWaitUntilIdle(kIdlePoll))
            return true;
        const int64 alerts = CountShownAlerts();
        // With one alert up, the message that opened it is the one pending, and 1 <= 1 counts as
        // settled. A second message makes it 2, which is more than the alerts account for, and the
        // count starts again.
        if (alerts > 0 && IdleTracker::Default().Pending() <= alerts) {
            if (++settledPolls >= kSettledPolls)
                return true;
        } else {
            settledPolls = 0;
        }
    }
    return false;
}

// Asks the display again about each window, because the list may be out of date by the time it is
// walked.
int ShotRunner::CountShownAlerts() const {
    int count = 0;
    for (const ScreenWindow& entry : WindowsFrontToBack()) {
        const std::optional<HeadlessWindowInfo> info = Screen().Window(entry.id);
        if (info && info->shown && LockedCast<BAlert>(entry.window) != nullptr)
            ++count;
    }
    return count;
}

// The first window that casts to WindowPTEC is taken. It is returned unlocked.
WindowPTEC* ShotRunner::MainWindow() const {
    for (BWindow* window : fDriver.Windows()) {
        if (auto* main = LockedCast<WindowPTEC>(window))
            return main;
    }
    return nullptr;
}

NativeWindowId ShotRunner::MainWindowId() const {
    return NativeIdOf(MainWindow());
}

NativeWindowId ShotRunner::NativeIdOf(BWindow* window) const {
    if (window == nullptr || !window->Lock())
        return 0;
    NativeWindowId id = 0;
    try {
        // A throw from here must not leave the function, or the Unlock below would be skipped and
        // the window would stay locked.
        id = fDriver.NativeId(window);
    } catch (const DriverError&) {
        // It has left the application's list since: it is going away.
    }
    window->Unlock();
    return id;
}

std::vector<ShotRunner::ScreenWindow> ShotRunner::WindowsFrontToBack() const {
    // The display knows the stacking order, the application its windows.
    const std::vector<BWindow*> windows = fDriver.Windows();
    std::vector<ScreenWindow> result;
    const std::vector<HeadlessWindowInfo> infos = Screen().Windows();
    // The display lists its windows from back to front, so walking the list backwards puts the
    // topmost first.
    for (auto info = infos.rbegin(); info != infos.rend(); ++info) {
        ScreenWindow entry{info->id, nullptr};
        for (BWindow* window : windows) {
            // Each comparison takes and releases a window's lock: three windows on both sides mean
            // nine locks. An entry that matches none keeps its null window, which callers have to
            // test for.
            if (NativeIdOf(window) == info->id)
                entry.window = window;
        }
        result.push_back(entry);
    }
    return result;
}

// The label must match exactly, and the search goes window by window from the front, so of two
// equal buttons the one in the upper window wins.
std::optional<BPoint> ShotRunner::FindButton(const std::string& label) const {
    std::optional<BPoint> found;
    for (const ScreenWindow& entry : WindowsFrontToBack()) {
        const std::optional<HeadlessWindowInfo> info = Screen().Window(entry.id);
        // Lock comes last in the condition, so no path through `continue` leaves a window locked.
        if (entry.window == nullptr || !info || !info->shown || !entry.window->Lock())
            continue;
        const BRect windowBounds = entry.window->Bounds();
        fDriver.VisitViews(entry.window, [&](BView* view, int) {
            auto* button = dynamic_cast<BButton*>(view);
            if (button == nullptr || button->Label() == nullptr || label != button->Label() ||
                !IsShownInTree(button))
                return false;
            // The centre goes from the button's coordinates to the screen's, then back into the
            // window's to be compared with its bounds. A button whose centre lies outside the
            // window cannot be clicked there, so the search goes on.
            const BPoint centre = button->ConvertToScreen(Centre(button->Bounds()));
            if (!windowBounds.Contains(entry.window->ConvertFromScreen(centre)))
                return false;
            found = centre;
            return true;
        });
        entry.window->Unlock();
        if (found)
            break;
    }
    return found;
}

// Looks in the main window only. The tab views themselves must be shown, but a tab need not be the
// selected one to be found.
std::optional<BPoint> ShotRunner::FindTab(const std::string& title) const {
    WindowPTEC* window = MainWindow();
    if (window == nullptr || !window->Lock())
        return std::nullopt;
    std::optional<BPoint> found;
    fDriver.VisitViews(window, [&](BView* view, int) {
        auto* tabView = dynamic_cast<BTabView*>(view);
        if (tabView == nullptr || !IsShownInTree(tabView))
            return false;
        for (int32 i = 0; i < tabView->CountTabs(); ++i) {
            const char* tabTitle = tabView->TabAt(i)->Label();
            if (tabTitle != nullptr && title == tabTitle) {
                // The tab's frame is in the coordinates of the tab view, so that view does the
                // conversion.
                found = tabView->ConvertToScreen(Centre(tabView->TabFrame(i)));
                return true;
            }
        }
        return false;
    });
    window->Unlock();
    return found;
}

// Windows are locked one at a time while they are written, so the document is one consistent
// picture only if the application is idle, as it is after a successful Perform.
std::string ShotRunner::Dump() const {
    JsonWriter json;
    json.BeginObject();
    const BPoint pointer = Screen().PointerPosition();
    json.Key("pointer");
    json.BeginArray();
    json.Number(pointer.x);
    json.Number(pointer.y);
    json.EndArray();
    json.Key("windows");
    json.BeginArray();
    for (const ScreenWindow& entry : WindowsFrontToBack()) {
        // Windows without a counterpart in the application, and those that have just gone, are
        // left out.
        if (entry.window == nullptr || !entry.window->Lock())
            continue;
        ViewTreeDump::WriteWindow(json, entry.window);
        entry.window->Unlock();
    }
    json.EndArray();
    json.EndObject();
    return json.Text() + "\n";
}

// Takes screen coordinates. The pointer has to move first, because the press and release carry no
// position of their own.
void ShotRunner::Click(BPoint screenPoint) {
    Screen().MovePointer(screenPoint);
    Screen().PressButton(B_PRIMARY_MOUSE_BUTTON);
    Screen().ReleaseButton(B_PRIMARY_MOUSE_BUTTON);
}

bool ShotRunner::Close(std::string* error) {
    WindowPTEC* window = MainWindow();
    if (window == nullptr) {
        *error = "no main window to close";
        return false;
    }
    fDriver.RequestClose(window);
    // On a timeout fExitStatus stays empty, so HasEnded() remains false and the destructor still
    // asks the application to quit.
    if (!fDriver.WaitForEnd(kEndTimeout)) {
        *error = "the application did not end";
        return false;
    }
    // What main returns once Run has returned and the application is deleted.
    fExitStatus = 0;
    return true;
}

bool ShotRunner::Perform(const ShotAction& action, std::string* error) {
    // Once the application has ended there is no window to act on, and waiting for idleness would
    // have no meaning.
    if (HasEnded()) {
        *error = "the application has already ended";
        return false;
    }
    using Kind = ShotAction::Kind;
    switch (action.kind) {
    case Kind::Press: {
        const std::optional<BPoint> where = FindButton(action.text);
        if (!where) {
            *error = "no visible button labelled '" + action.text + "'";
            return false;
        }
        Click(*where);
        break;
    }
    case Kind::Tab: {
        const std::optional<BPoint> where = FindTab(action.text);
        if (!where) {
            *error = "no tab titled '" + action.text + "'";
            return false;
        }
        Click(*where);
        break;
    }
    case Kind::Move:
    case Kind::Click: {
        WindowPTEC* window = MainWindow();
        if (window == nullptr || !window->Lock()) {
            *error = "no main window";
            return false;
        }
        const BPoint where = window->ConvertToScreen(action.point);
        // Released before any input is sent, so that the window's own thread can take the lock and
        // handle the events.
        window->Unlock();
        if (action.kind == Kind::Move)
            Screen().MovePointer(where);
        else
            Click(where);
        break;
    }
    case Kind::Wheel:
        Screen().Wheel(action.point.x, action.point.y);
        break;
    case Kind::Type:
        Screen().TypeText(action.text);
        break;
    case Kind::Compose:
        // The second argument is the text's length in bytes, not characters: a single "é" in UTF-8
        // makes it 2.
        Screen().Compose(action.text, int32(action.text.size()));
        break;
    case Kind::Key:
        // ParseShotActions has already refused unknown names, so this catches actions that were
        // built without it.
        if (!Screen().PressKeyNamed(action.text)) {
            *error = "unknown key '" + action.text + "'";
            return false;
        }
        break;
    case Kind::Activate:
        Screen().ActivateWindow(MainWindowId());
        break;
    case Kind::Deactivate:
        Screen().DeactivateAll();
        break;
    case Kind::Wait:
        // Only the calling thread sleeps; the application keeps running, and the idle wait below
        // comes on top.
        std::this_thread::sleep_for(std::chrono::milliseconds(action.milliseconds));
        break;
    case Kind::Close:
        // Returns directly, past the idle wait at the end, because the application is gone by
        // then.
        return Close(error);
    case Kind::Shot:
    case Kind::Screen: {
        const HeadlessImage image = action.kind == Kind::Shot ? Screen().WindowImage(MainWindowId())
                                                              : Screen().ScreenImage();
        // Tested before writing, so that no file is created for an image without content.
        if (image.IsEmpty()) {
            *error = "nothing to save in " + action.text;
            return false;
        }
        if (!image.WritePng(action.text, error))
            return false;
        break;
    }
    case Kind::Dump: {
        const std::string text = Dump();
        if (action.text == "-") {
            std::fwrite(text.data(), 1, text.size(), stdout);
            // Flushed at once, so the dump is out before later actions run or fail.
            std::fflush(stdout);
            break;
        }
        std::FILE* file = std::fopen(action.text.c_str(), "w");
        // A short write counts as a failure as well, and in that case the file is open and has to
        // be closed before returning.
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            if (file != nullptr)
                std::fclose(file);
            *error = "cannot write " + action.text;
            return false;
        }
        std::fclose(file);
        break;
    }
    }
    // Reached by every kind but Close, even those that only save a file.
    if (!WaitUntilIdle()) {
        *error = "the application did not become idle";
        return false;
    }
    return true;
}

// Actions after a Close are skipped without an error: "--close --shot a.png" succeeds and saves
// nothing. An empty list succeeds too.
bool ShotRunner::PerformAll(const std::vector<ShotAction>& actions, std::string* error) {
    for (const ShotAction& action : actions) {
        if (!Perform(action, error))
            return false;
        // Once closed, the application is gone and the script is over.
        if (HasEnded())
            break;
    }
    return true;
}
