#pragma once

#include "toolkit/support/SupportDefs.h"

#include <string>

// Translates SDL's key codes and modifier state into the toolkit's key bytes and
// modifier bits. Plain integers here, so that no SDL type leaves SdlDisplay.cpp.
class SdlKeys {
public:
    // The key byte of a key that types no text (arrows, Return, Tab, ...); empty for
    // keys whose text arrives as text input.
    static std::string ControlBytes(int32 keycode);
    // The character of a printable key, for shortcuts typed with Ctrl or Alt held,
    // when SDL sends no text; empty when the key has none.
    static std::string ShortcutBytes(int32 keycode);
    static uint32 Modifiers(uint32 sdlModifiers);
    static uint32 Buttons(uint32 sdlButtonState);
};
