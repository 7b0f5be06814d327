#pragma once

#include "toolkit/support/SupportDefs.h"

#include <memory>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// The keyboard translator of the native displays: a keymap and its state through
// xkbcommon, turned into what the toolkit's key messages carry, so that a key gives the
// same message on every display. A display feeds it the keymap (the X server's, or the
// text a compositor sends) and the modifier state, and asks it about each key press by
// its XKB key code. The Compose table is read at the first key press, not when the keymap
// arrives, so that it costs nothing before the first frame. Used on one thread only.
class XkbKeyboard {
public:
    XkbKeyboard();
    ~XkbKeyboard();

    XkbKeyboard(const XkbKeyboard&) = delete;
    XkbKeyboard& operator=(const XkbKeyboard&) = delete;

    // The context keymaps for SetKeymap are made in; null when xkbcommon could not make one.
    xkb_context* Context() const;
    // Takes both; a null one leaves the previous keymap in place.
    void SetKeymap(xkb_keymap* keymap, xkb_state* state);
    // From xkbcommon's text form; false when the text is no keymap, and the previous one,
    // if any, stays.
    bool SetKeymapText(const std::string& keymapText);
    bool HasKeymap() const;

    // The modifier masks and layouts of the keymap in use, as a server reports them.
    void UpdateModifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 group);
    void UpdateModifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 baseGroup,
                         uint32 latchedGroup, uint32 lockedGroup);
    // The toolkit's modifier bits for the state as it is now.
    uint32 Modifiers() const;
    // The toolkit's bits for modifiers held: B_SHIFT_KEY; for Ctrl, this desktop's
    // shortcut key, B_COMMAND_KEY | B_CONTROL_KEY; B_OPTION_KEY for Alt; B_CAPS_LOCK.
    static uint32 ModifierBits(bool shift, bool control, bool alt, bool capsLock);

    struct Press {
        // A key byte (B_TAB, B_LEFT_ARROW...), the key's text, or empty when the press
        // makes no key message (a modifier, a dead key, a Compose sequence not yet done).
        // The text is what the key types with Shift's effect (Shift+A is "A"); Ctrl or Alt
        // held change nothing in it (Ctrl+Shift+A is "A", never a control code).
        std::string bytes;
        // See DisplayEvent::latin; 0 for composed text.
        char latin = 0;
        // Whether holding the key repeats it.
        bool repeats = false;
    };
    // `code` is an XKB key code (an evdev code plus 8).
    Press KeyPressed(uint32 code);

    // The Latin character of a key alone, as KeyPressed fills it: the layout in use first,
    // so that a Latin layout of the user's own (Dvorak, say) keeps its letters; then the
    // keymap's other layouts; then the US layout's.
    char LatinCharacter(uint32 code) const;

    // The locale whose Compose table KeyPressed loads; set before the first press (tests).
    // Otherwise the first of LC_ALL, LC_CTYPE and LANG that is set.
    void SetComposeLocale(const std::string& locale);

private:
    struct State;
    std::unique_ptr<State> fState;
};
