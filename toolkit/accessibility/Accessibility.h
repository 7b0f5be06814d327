#pragma once

#include "toolkit/accessibility/AccessibleSnapshot.h"
#include "toolkit/support/SupportDefs.h"

#include <memory>
#include <string>

class BLooper;

// Whether assistive technology listens, and the hand-over of the windows' accessible
// trees to the bridge that serves it. Nothing runs, no thread exists and no bus is
// spoken to until a window has drawn; then the decision is made once for the process:
//  - NO_AT_BRIDGE=1 or <PROGRAM>_A11Y=0 turn it off, <PROGRAM>_A11Y=1 turns it on,
//    where <PROGRAM> is the program's name in capitals;
//  - AT_SPI_BUS_ADDRESS in the environment turns it on;
//  - without a session bus it stays off;
//  - otherwise a short-lived thread asks the session bus once whether the desktop's
//    accessibility or a screen reader is enabled, and when so becomes the bridge.
class Accessibility {
public:
    // Messages a window handles for the bridge. kAction: "view" (int64, the view's
    // address as in the snapshot), "item" (int32), "action" (string: an action's
    // name, "focus" or "select" with "from" and "to" byte offsets). kPublish: publish
    // the tree now, sent once the bridge has come up.
    static constexpr uint32 kActionMessage = FourCC("_aAC");
    static constexpr uint32 kPublishMessage = FourCC("_aPB");

    // Whether `window` should hand over its tree now; one atomic load once decided.
    // `program` is the program's name, which names its environment switch.
    static bool Wanted(BLooper* window, const std::string& program);
    static void Publish(std::shared_ptr<const AccessibleSnapshot> snapshot);
    static void WindowClosed(uint64 window);
};
