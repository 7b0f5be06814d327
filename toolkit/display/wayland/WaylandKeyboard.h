#pragma once

#include "toolkit/support/SupportDefs.h"

#include <memory>
#include <string>

// The keyboard as the compositor describes it: its keymap (xkbcommon's text form), the
// modifier state it reports, and the keys pressed. Turns each key press into what the
// toolkit's key messages carry. The Compose table is read at the first key press, not
// when the keymap arrives, so that it costs nothing before the first frame.
class WaylandKeyboard {
public:
    WaylandKeyboard();
    ~WaylandKeyboard();

    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // False when the text is no keymap; the previous one, if any, stays.
    bool SetKeymap(const std::string& keymapText);
    bool HasKeymap() const;

    void UpdateModifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 group);
    // B_SHIFT_KEY, B_COMMAND_KEY | B_CONTROL_KEY for Ctrl, B_OPTION_KEY, B_CAPS_LOCK.
    uint32 Modifiers() const;

    struct Press {
        // A key byte (B_TAB, B_LEFT_ARROW...), the key's text, or empty when the press
        // makes no key message (a modifier, a dead key, a Compose sequence not yet done).
        std::string bytes;
        // The key's character in a Latin layout, lower-case ASCII; 0 when it has none.
        char latin = 0;
        // Whether holding the key repeats it.
        bool repeats = false;
    };
    // `key` is the evdev code that wl_keyboard sends.
    Press KeyPressed(uint32 key);

    // The Latin character of a key alone, as KeyPressed fills it.
    char LatinCharacter(uint32 key) const;

    // The locale whose Compose table KeyPressed loads; set before the first press (tests).
    void SetComposeLocale(const std::string& locale);

private:
    struct State;
    std::unique_ptr<State> fState;
};
