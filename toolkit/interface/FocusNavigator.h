#pragma once

#include "toolkit/support/SupportDefs.h"

#include <string>

class BView;

// Private to the window layer. Decides where the keyboard focus goes next: Tab and
// Shift+Tab step through the navigable views in hierarchy order, wrapping; an arrow key
// moves to the nearest control beside the focus view in that direction. It only
// chooses; the window makes the chosen view the focus.
class FocusNavigator {
public:
    enum class Direction { Left, Right, Up, Down };

    // The view after (or before) `focus` among the visible navigable views below
    // `top`; with no focus among them, the first (or last). Null when there is none.
    static BView* Step(BView* top, BView* focus, bool forward);

    // The nearest sibling of `focus` in `direction` that can show the focus (a visible,
    // navigable control) and whose extent across that direction overlaps the focus
    // view's: its row for Left and Right, its column for Up and Down. Null when there is
    // none; the search never wraps.
    static BView* Beside(BView* focus, Direction direction);

    // The visible, enabled, navigable button below `scope` whose label is `typed`
    // (lower case; the label's case aside), else the first whose label starts with it,
    // in hierarchy order. Null when none does.
    static BView* ButtonLabelled(BView* scope, const std::string& typed);

    // The arrow key that `byte` names, if it is one.
    static bool DirectionFor(uint8 byte, Direction* direction);
};
