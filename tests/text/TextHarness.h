#pragma once

#include "tests/text/TextTestWindow.h"
#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/render/Canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class BTextView;
class BView;

// A running application on the headless display with one window, for the tests of the
// text view and the text control: build the window's views, inject real input, wait
// until everything is idle, then read the views under the window's lock.
class TextHarness : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens and shows the window at `frame` (screen coordinates); `build` adds its views
    // with the window locked.
    void Open(const std::function<void(BWindow*)>& build, BRect frame = BRect(100, 100, 499, 299));
    void Locked(const std::function<void()>& body) { driver->WithLock(window, body); }
    void Idle() { driver->WaitUntilIdle(); }
    void Key(const std::string& name) { driver->PressKey(name); }
    void Type(const std::string& text) { driver->TypeText(text); }
    // Clicks at `where` in the view's own coordinates and waits.
    void ClickIn(BView* view, BPoint where);

    // The text `view` has selected, read under the lock.
    std::string SelectedIn(BTextView* view);

    std::string Clipboard() const;
    void SetClipboard(const std::string& text) const;
    // The window's last frame as a canvas, or the part of it `rect` (window coordinates)
    // covers.
    Canvas Pixels() const;
    Canvas Pixels(BRect rect) const;
    // Window coordinates of a view's bounds, read under the lock.
    BRect InWindow(BView* view);

    std::unique_ptr<HeadlessDriver> driver;
    TextTestWindow* window = nullptr;
};
