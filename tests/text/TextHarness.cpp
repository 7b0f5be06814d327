/*
 * Runs the application on a headless display for each test and gives the tests their window, input
 * and pixels. The driver must be started before Open makes a window, and Open returns only once
 * the window is shown, active and idle. Helpers that read views take the window's lock themselves,
 * while pictures come from the driver's window image.
 */
#include "tests/text/TextHarness.h"

#include "toolkit/display/Display.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BView.h"

#include <cmath>
#include <cstring>

void TextHarness::SetUp() {
    driver = std::make_unique<HeadlessDriver>();
    driver->Start();
}

void TextHarness::TearDown() {
    EXPECT_TRUE(driver->Stop());
    driver.reset();
}

void TextHarness::Open(const std::function<void(BWindow*)>& build, BRect frame) {
    window = new TextTestWindow(frame);
    if (window->Lock()) {
        build(window);
        window->Show();
        window->Unlock();
    }
    Idle();
    // Activation waits until the shown window has settled, and the second wait lets its effects
    // finish before any input is sent.
    driver->Activate(window);
    Idle();
}

void TextHarness::ClickIn(BView* view, BPoint where) {
    driver->Click(view, where);
    Idle();
}

std::string TextHarness::SelectedIn(BTextView* view) {
    std::string text;
    Locked([&] {
        int32 s = 0, e = 0;
        view->GetSelection(&s, &e);
        // Offsets count bytes, so e - s is the length; an empty selection gives an empty string.
        text = std::string(view->Text() + s, size_t(e - s));
    });
    return text;
}

std::string TextHarness::Clipboard() const {
    return Display::Current()->ClipboardText();
}

void TextHarness::SetClipboard(const std::string& text) const {
    // The display carries the request out on its own thread.
    Display::Current()->SetClipboardText(text);
    driver->WaitUntilIdle();
}

Canvas TextHarness::Pixels() const {
    HeadlessImage image = driver->WindowImage(window);
    Canvas canvas(image.Width(), image.Height());
    if (!image.IsEmpty())
        std::memcpy(canvas.Data(), image.Pixels().data(), canvas.ByteSize());
    return canvas;
}

Canvas TextHarness::Pixels(BRect rect) const {
    Canvas all = Pixels();
    int left = int(std::lround(rect.left)), top = int(std::lround(rect.top));
    // Both edges belong to the rectangle: from 10 to 19 the width is 9, yet 10 pixels are covered.
    int width = int(std::lround(rect.Width())) + 1, height = int(std::lround(rect.Height())) + 1;
    Canvas part(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            part.SetPixel(x, y, all.PixelAt(left + x, top + y));
    }
    return part;
}

BRect TextHarness::InWindow(BView* view) {
    BRect r;
    Locked([&] { r = window->ConvertFromScreen(view->ConvertToScreen(view->Bounds())); });
    return r;
}
