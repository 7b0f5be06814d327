// The entry point of the module that holds the ATK bridge.

#include "toolkit/accessibility/AtkBridge.h"

extern "C" __attribute__((visibility("default"))) AccessibilityBridge*
AtomariumNewAccessibilityBridge() {
    static_assert(std::is_same_v<decltype(&AtomariumNewAccessibilityBridge), NewBridgeEntry>);
    return new AtkBridge;
}
