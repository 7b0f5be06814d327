/*
 * Folds xkbcommon keysyms, main block and keypad alike, into the toolkit's one-byte control keys
 * with a switch that keeps no state.
 */
#include "toolkit/display/XkbKeys.h"

#include "toolkit/support/InterfaceDefs.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace xkb_keys {

uint8 ControlByte(uint32 sym) {
    switch (sym) {
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left:
        return B_LEFT_ARROW;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right:
        return B_RIGHT_ARROW;
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up:
        return B_UP_ARROW;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down:
        return B_DOWN_ARROW;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter:
    case XKB_KEY_ISO_Enter:
        return B_RETURN;
    case XKB_KEY_BackSpace:
        return B_BACKSPACE;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete:
        return B_DELETE;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home:
        return B_HOME;
    case XKB_KEY_End:
    case XKB_KEY_KP_End:
        return B_END;
    case XKB_KEY_Page_Up:
    case XKB_KEY_KP_Page_Up:
        return B_PAGE_UP;
    case XKB_KEY_Page_Down:
    case XKB_KEY_KP_Page_Down:
        return B_PAGE_DOWN;
    // XKB commonly reports Shift+Tab as ISO_Left_Tab, a keysym of its own; without that case,
    // tabbing backwards would give 0.
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:
    case XKB_KEY_KP_Tab:
        return B_TAB;
    case XKB_KEY_Escape:
        return B_ESCAPE;
    case XKB_KEY_Insert:
    case XKB_KEY_KP_Insert:
        return B_INSERT;
    default:
        // The keysyms F1 to F12 are consecutive, so a range test covers them. They share one byte,
        // so a caller that must tell F1 from F5 still needs the keysym.
        if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12)
            return B_FUNCTION_KEY;
        return 0;
    }
}

} // namespace xkb_keys
