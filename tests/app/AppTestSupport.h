#pragma once

#include "app/WindowPTEC.h"
#include "elements/RecordField.h"
#include "tests/ExpectedTexts.h"
#include "tools/ShotAction.h"
#include "tools/ShotRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

class BTextControl;
class BTextView;
class BView;
class TabViewC;

// The real application on the headless display, driven through the same actions as
// atomarium-shot.
class AppTest : public ::testing::Test {
protected:
    // Performs one action and fails the test when it cannot be done.
    void Act(ShotAction::Kind kind, const std::string& text = {});
    void Press(const std::string& label) { Act(ShotAction::Kind::Press, label); }
    void SelectTab(const std::string& title) { Act(ShotAction::Kind::Tab, title); }
    void Type(const std::string& text) { Act(ShotAction::Kind::Type, text); }
    void Key(const std::string& name) { Act(ShotAction::Kind::Key, name); }
    // A real click at the centre of a view of the main window.
    void ClickOn(const std::function<BView*(WindowPTEC*)>& find);

    // Runs `look` with the main window locked.
    void WithWindow(const std::function<void(WindowPTEC*)>& look);
    // The label of the main window's focused button; empty when the focus is elsewhere.
    std::string FocusedLabel();

    ShotRunner runner;
};

// The window as a T, looked at under its lock, since it may have gone since the list
// that named it was taken; null when it has or is no T.
template <class T>
T* LockedAs(BWindow* window) {
    if (window == nullptr || !window->Lock())
        return nullptr;
    T* result = dynamic_cast<T*>(window);
    window->Unlock();
    return result;
}

// Finding things the way a user reads them: by page, label and area, without the
// window's own references.
TabViewC* TabsOf(WindowPTEC* window);
BView* PageAt(WindowPTEC* window, int pageIndex);
BTextControl* FieldLabelled(WindowPTEC* window, int pageIndex, const char* label);
// The text that a field or text area of the page at `pageIndex` shows, found by the
// field's literal label or by the page's one area.
std::string ShownText(WindowPTEC* window, int pageIndex, const expected::PageChild& child);
