/*
 * Turns one navigation key into a new value for a scroll bar, kept within the bar's range, and
 * reports whether the key was used so that the caller can pass on the others.
 */
#include "toolkit/interface/KeyScrolling.h"

#include "toolkit/interface/BScrollBar.h"
#include "toolkit/support/InterfaceDefs.h"

#include <algorithm>

bool KeyScrolling::Scroll(BScrollBar* bar, const char* bytes, int32 numBytes, uint32 modifiers) {
    if (bar == nullptr || bytes == nullptr || numBytes != 1 ||
        (modifiers & (B_SHIFT_KEY | B_OPTION_KEY)) != 0)
        return false;
    const bool vertical = bar->Orientation() == B_VERTICAL;
    float minimum = 0, maximum = 0, line = 0, page = 0;
    bar->GetRange(&minimum, &maximum);
    bar->GetSteps(&line, &page);
    float value = bar->Value();
    switch (uint8(bytes[0])) {
    case B_UP_ARROW:
    case B_LEFT_ARROW:
        // The two sides differ when the arrow runs across the bar: a left arrow on a vertical bar
        // gives false against true, and the key is left unused.
        if ((bytes[0] == B_UP_ARROW) != vertical)
            return false;
        value -= line;
        break;
    case B_DOWN_ARROW:
    case B_RIGHT_ARROW:
        if ((bytes[0] == B_DOWN_ARROW) != vertical)
            return false;
        value += line;
        break;
    case B_PAGE_UP:
        value -= page;
        break;
    case B_PAGE_DOWN:
        value += page;
        break;
    case B_HOME:
        value = minimum;
        break;
    case B_END:
        value = maximum;
        break;
    default:
        return false;
    }
    // With a range of 0 to 100 and a line of 10, a step down from 95 gives 105 and lands on 100.
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A bar already at its end still counts the key as used.
    bar->SetValue(std::clamp(value, minimum, std::max(minimum, maximum)));
    return true;
}
