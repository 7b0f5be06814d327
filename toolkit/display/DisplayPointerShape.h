#pragma once

#include "toolkit/support/SupportDefs.h"

// The pointer's look over a window: the arrow, or the text cursor over text that can be
// selected or typed into. Apart from Display.h for the cursor code, whose Xlib names
// clash with the display's.
enum class DisplayPointerShape : uint8 { Arrow, Text };
