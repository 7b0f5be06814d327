#pragma once

#include "toolkit/accessibility/AccessibleSnapshot.h"

#include <memory>

class BMessage;
class BWindow;

// Builds a window's accessible tree from its views, on the window's thread with the
// window locked, and carries out what assistive technology asks of it there.
class AccessibleTreeBuilder {
public:
    // Hands the window's tree to the accessibility bridge when assistive technology
    // listens; otherwise costs one atomic load. Called after each frame.
    static void Publish(BWindow* window);
    // For a change that draws nothing (the focus moving to a plain view): publishes
    // once the current message is done.
    static void PublishSoon(BWindow* window);
    static void WindowClosed(BWindow* window);
    // An Accessibility::kActionMessage: does what the user's own gesture would.
    static void Perform(BWindow* window, BMessage* message);

    static std::shared_ptr<AccessibleSnapshot> Build(const BWindow& window);
};
