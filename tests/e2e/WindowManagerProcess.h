#pragma once

#include "tests/e2e/AppProcess.h"

#include <chrono>
#include <optional>
#include <string>

// A window manager (Debian's openbox) of the test's own on the test's X server, with its
// configuration, cache and data under a directory of the test's, so that nothing of the
// user's desktop leaks in. Start returns once it manages windows.
class WindowManagerProcess {
public:
    static bool Available();

    // Starts it on `display`, its files and log under `dir` (which ends in '/'), and
    // waits until the root window names its check window (_NET_SUPPORTING_WM_CHECK, the
    // same on the check window itself); false with *error set when it does not get there.
    bool Start(const std::string& display, const std::string& dir, std::string* error);
    void Stop();

    // Returns once the manager has handled every event the server had queued for it
    // when this was called (a click on a title bar, say): it answers a frame-extents
    // request for a window of the caller's, in order with those events. False when it
    // does not answer within the timeout.
    bool WaitUntilIdle(const std::string& display, std::chrono::milliseconds timeout);

    // The frame the manager puts around a normal window of a fixed size, width x height
    // device pixels, in device pixels on each side: its answer to a frame-extents request
    // for such a window. Nothing when it does not answer within the timeout.
    struct Frame {
        int left, right, top, bottom;
    };
    static std::optional<Frame> FixedWindowFrame(const std::string& display, int width, int height,
                                                 std::chrono::milliseconds timeout);

    bool Running() { return fProcess.Running(); }
    pid_t Pid() const { return fProcess.Pid(); }
    // The name it gives itself on its check window (_NET_WM_NAME).
    const std::string& Name() const { return fName; }
    std::string Log() const { return fProcess.Log(); }

private:
    AppProcess fProcess;
    std::string fName;
};
