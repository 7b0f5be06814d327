#pragma once

#include "toolkit/accessibility/AccessibleSnapshot.h"

#include <memory>

// What serves the windows' accessible trees to assistive technology, as the rest of the
// program sees it. The one that speaks ATK is a module of its own, loaded only once
// assistive technology turns out to listen: its entry point, kNewBridgeEntry, makes a
// bridge that the caller owns. Start and Run run on the bridge's own thread; Post,
// Remove and Stop may come from any thread.
class AccessibilityBridge {
public:
    virtual ~AccessibilityBridge() = default;

    // Connects to the accessibility bus; false when that cannot be done.
    virtual bool Start() = 0;
    // Serves until Stop.
    virtual void Run() = 0;
    // A window's newer tree, a window that has gone, the end.
    virtual void Post(std::shared_ptr<const AccessibleSnapshot> snapshot) = 0;
    virtual void Remove(uint64 window) = 0;
    virtual void Stop() = 0;
};

using NewBridgeEntry = AccessibilityBridge* (*)();
inline constexpr const char* kNewBridgeEntry = "AtomariumNewAccessibilityBridge";
// The module of the ATK bridge, found in a module folder beside the program.
inline constexpr const char* kAccessibilityBridgeModule = "atomarium-atk.so";
