/*
 * Starts and stops the headless application around each test, opens logged windows, and turns what
 * they drew into canvases that tests can compare. Views are measured in logical pixels but
 * pictures are in device pixels, so `ViewPixels` converts with `scale` before it crops the
 * window's picture.
 */
#include "tests/controls/ControlsHarness.h"

#include "tests/controls/RecordingWindow.h"
#include "toolkit/interface/BView.h"

#include <cmath>
#include <cstring>

void ControlsHarness::SetUp() {
    driver = std::make_unique<HeadlessDriver>(1024, 768, scale);
    driver->Start();
}

// A failed stop is reported as a test failure, and the driver is destroyed either way.
void ControlsHarness::TearDown() {
    EXPECT_TRUE(driver->Stop());
    driver.reset();
}

BWindow* ControlsHarness::OpenWindow(BRect frame, const std::function<void(BWindow*)>& build,
                                     const char* title) {
    auto* window = new RecordingWindow(frame, title, windowLog);
    if (window->Lock()) {
        build(window);
        window->Show();
        window->Unlock();
    }
    // Waits after the lock is released, since the window's thread needs it to draw; callers then
    // get a window that is ready for input and pixel reads.
    Idle();
    return window;
}

Canvas ControlsHarness::WindowPixels(BWindow* window) {
    HeadlessImage image = driver->WindowImage(window);
    Canvas canvas(image.Width(), image.Height());
    if (!image.IsEmpty())
        std::memcpy(canvas.Data(), image.Pixels().data(), canvas.ByteSize());
    return canvas;
}

Canvas ControlsHarness::ViewPixels(BView* view) {
    BRect frame;
    BWindow* window = nullptr;
    Locked(view->Window(), [&] {
        window = view->Window();
        // Going through screen coordinates takes in the offsets of all parent views, so nested
        // views work too.
        frame = view->ConvertToScreen(view->Bounds());
        frame = window->ConvertFromScreen(frame);
    });
    // The device pixels of the view's logical pixels.
    const int left = int(std::lround(frame.left)), top = int(std::lround(frame.top));
    const int right = int(std::lround(frame.right)), bottom = int(std::lround(frame.bottom));
    // The right edge is the column before the next logical pixel's first one. For columns 50 to
    // 129 at scale 2 that is 100 to 259, 160 wide; converting 129 directly would give 258 and lose
    // a column.
    BRect pixels(float(scale.ToDevice(left)), float(scale.ToDevice(top)),
                 float(scale.ToDevice(right + 1) - 1), float(scale.ToDevice(bottom + 1) - 1));
    return Crop(WindowPixels(window), pixels);
}

Canvas ControlsHarness::Crop(const Canvas& canvas, BRect rect) {
    int left = int(std::lround(rect.left));
    int top = int(std::lround(rect.top));
    // `BRect::Width` is right minus left, one less than the number of columns: 129 - 50 = 79, for
    // 80 pixels.
    int width = int(std::lround(rect.Width())) + 1;
    int height = int(std::lround(rect.Height())) + 1;
    Canvas part(width, height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++)
            part.SetPixel(x, y, canvas.PixelAt(left + x, top + y));
    }
    return part;
}

// Alpha is left out of the comparison.
int ControlsHarness::CountNot(const Canvas& canvas, rgb_color color) {
    int count = 0;
    for (int y = 0; y < canvas.Height(); y++) {
        for (int x = 0; x < canvas.Width(); x++) {
            rgb_color c = canvas.PixelAt(x, y);
            if (c.red != color.red || c.green != color.green || c.blue != color.blue)
                count++;
        }
    }
    return count;
}
