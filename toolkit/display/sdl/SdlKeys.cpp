/*
 * Maps SDL key codes, modifier masks and mouse button masks to the toolkit's values and keeps no
 * state. A key code yields a one-byte string, or an empty one when the function has no byte for
 * it. The two mask functions build their result bit by bit and drop input bits they don't know.
 */
#include "toolkit/display/sdl/SdlKeys.h"

#include "toolkit/support/InterfaceDefs.h"

#include <SDL.h>

std::string SdlKeys::ControlBytes(int32 keycode) {
    uint8 byte = 0;
    switch (keycode) {
    case SDLK_LEFT:
        byte = B_LEFT_ARROW;
        break;
    case SDLK_RIGHT:
        byte = B_RIGHT_ARROW;
        break;
    case SDLK_UP:
        byte = B_UP_ARROW;
        break;
    case SDLK_DOWN:
        byte = B_DOWN_ARROW;
        break;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
        byte = B_RETURN;
        break;
    case SDLK_BACKSPACE:
        byte = B_BACKSPACE;
        break;
    case SDLK_DELETE:
        byte = B_DELETE;
        break;
    case SDLK_HOME:
        byte = B_HOME;
        break;
    case SDLK_END:
        byte = B_END;
        break;
    case SDLK_PAGEUP:
        byte = B_PAGE_UP;
        break;
    case SDLK_PAGEDOWN:
        byte = B_PAGE_DOWN;
        break;
    case SDLK_TAB:
        byte = B_TAB;
        break;
    case SDLK_ESCAPE:
        byte = B_ESCAPE;
        break;
    case SDLK_INSERT:
        byte = B_INSERT;
        break;
    default:
        // F1 to F12 have consecutive codes in SDL and share one byte, so the result doesn't tell
        // them apart.
        if (keycode >= SDLK_F1 && keycode <= SDLK_F12)
            byte = B_FUNCTION_KEY;
        break;
    }
    return byte ? std::string(1, char(byte)) : std::string();
}

std::string SdlKeys::ShortcutBytes(int32 keycode) {
    // SDL codes a printable key by its unshifted character: S is 0x73 and gives "s", with or
    // without Shift.
    if (keycode > 0x20 && keycode < 0x7f)
        return std::string(1, char(keycode));
    if (keycode == SDLK_SPACE)
        return " ";
    return {};
}

uint32 SdlKeys::Modifiers(uint32 mod) {
    uint32 out = 0;
    // KMOD_SHIFT joins the left and right keys' bits, so either is enough.
    if (mod & KMOD_SHIFT)
        out |= B_SHIFT_KEY;
    // Ctrl is this desktop's shortcut key, so it sets the command bit as well as its own.
    if (mod & KMOD_CTRL)
        out |= B_COMMAND_KEY | B_CONTROL_KEY;
    if (mod & KMOD_ALT)
        out |= B_OPTION_KEY;
    if (mod & KMOD_CAPS)
        out |= B_CAPS_LOCK;
    return out;
}

uint32 SdlKeys::Buttons(uint32 state) {
    uint32 out = 0;
    if (state & SDL_BUTTON_LMASK)
        out |= B_PRIMARY_MOUSE_BUTTON;
    if (state & SDL_BUTTON_RMASK)
        out |= B_SECONDARY_MOUSE_BUTTON;
    if (state & SDL_BUTTON_MMASK)
        out |= B_TERTIARY_MOUSE_BUTTON;
    return out;
}
