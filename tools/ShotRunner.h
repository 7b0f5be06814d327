#pragma once

#include "toolkit/display/Display.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "tools/ShotAction.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class BButton;
class BWindow;
class HeadlessDisplay;
class WindowPTEC;

// Runs the real application on a virtual screen and performs script actions on it as a
// user would: real pointer moves, clicks and keys, each followed by a wait until the
// application is idle. atomarium-shot and the tests share it.
class ShotRunner {
public:
    // Installs the headless display and starts Application1 through the driver, on a
    // thread of its own; returns once its main window is up and everything is idle.
    // `scale` is the virtual screen's device pixels per logical pixel (1 to 3); the
    // screen has screenWidth × screenHeight logical pixels at it.
    explicit ShotRunner(PixelScale scale = 1, int screenWidth = 1024, int screenHeight = 768);
    // Ends the application if it still runs (as the system would ask it to quit).
    ~ShotRunner();

    ShotRunner(const ShotRunner&) = delete;
    ShotRunner& operator=(const ShotRunner&) = delete;

    // Performs one action; false with `error` set when it cannot be done. After Close
    // the application has ended and ExitStatus() holds what it returned.
    bool Perform(const ShotAction& action, std::string* error);
    // Performs the actions in order, stopping at the first that fails or at a Close.
    bool PerformAll(const std::vector<ShotAction>& actions, std::string* error);

    // Waits until the display and every looper are idle, a looper waiting for an alert's
    // answer aside; false on a timeout.
    bool WaitUntilIdle();

    bool HasEnded() const { return fExitStatus.has_value(); }
    // The status the application's main path returned, once it has ended.
    std::optional<int> ExitStatus() const { return fExitStatus; }

    HeadlessDisplay& Screen() const { return fDriver.Screen(); }
    HeadlessDriver& Driver() { return fDriver; }
    // The main window; null once the application has ended. Lock it before use.
    WindowPTEC* MainWindow() const;
    NativeWindowId MainWindowId() const;

    // The windows on the screen, front to back, with the application's window for each
    // (null for a native window the application no longer knows). A window may go away
    // at any time: lock it before use.
    struct ScreenWindow {
        NativeWindowId id;
        BWindow* window;
    };
    std::vector<ScreenWindow> WindowsFrontToBack() const;

    // The screen point at the centre of the topmost visible button with that label.
    std::optional<BPoint> FindButton(const std::string& label) const;
    // The screen point at the centre of the tab with that title in the main window.
    std::optional<BPoint> FindTab(const std::string& title) const;

    // The JSON document of --dump.
    std::string Dump() const;

private:
    void Click(BPoint screenPoint);
    int CountShownAlerts() const;
    // The display's id of a window; 0 when it has gone.
    NativeWindowId NativeIdOf(BWindow* window) const;
    bool Close(std::string* error);

    HeadlessDriver fDriver;
    std::optional<int> fExitStatus;
};
