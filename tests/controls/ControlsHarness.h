#pragma once

#include "tests/controls/RecordingLooper.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/render/Canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class BView;
class BWindow;

// The fixture of the controls' tests: a running application on the headless display
// and helpers to open a window, change it under its lock and look at its pixels.
class ControlsHarness : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A shown titled window at `frame` (screen coordinates) whose MessageReceived logs
    // into windowLog. `build` runs first, with the window locked, to add its views.
    BWindow* OpenWindow(BRect frame, const std::function<void(BWindow*)>& build,
                        const char* title = "Controls");
    void Locked(BWindow* window, const std::function<void()>& body) {
        driver->WithLock(window, body);
    }
    void Idle() { driver->WaitUntilIdle(); }

    // The window's last frame, or the part of it under `view`, as a canvas (in device
    // pixels).
    Canvas WindowPixels(BWindow* window);
    Canvas ViewPixels(BView* view);
    static Canvas Crop(const Canvas& canvas, BRect rect);
    // Pixels of `canvas` that are not `color`.
    static int CountNot(const Canvas& canvas, rgb_color color);

    // Device pixels per logical pixel of the headless screen; a fixture sets it before
    // SetUp runs. The pictures above are then that many times larger.
    PixelScale scale = 1;
    std::unique_ptr<HeadlessDriver> driver;
    std::shared_ptr<MessageLog> windowLog = std::make_shared<MessageLog>();
};
