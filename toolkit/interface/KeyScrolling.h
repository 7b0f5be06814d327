#pragma once

#include "toolkit/support/SupportDefs.h"

class BScrollBar;

// Private to the interface layer. The keys that scroll a view which shows text or
// content to be read, not edited: the arrows along the bar a line, the page keys a page
// less a line, Home and End (with or without Ctrl) to either end. Shift and Alt leave a
// key alone, so that selecting and shortcuts keep their meaning.
class KeyScrolling {
public:
    // Moves `bar` as the key asks; false (nothing done) when the key is none of these
    // or there is no bar.
    static bool Scroll(BScrollBar* bar, const char* bytes, int32 numBytes, uint32 modifiers);
};
