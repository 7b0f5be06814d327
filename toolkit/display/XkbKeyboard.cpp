/*
 * Turns an XKB key code into the bytes, Latin character and repeat flag of a Press, using a
 * keymap, its modifier state and a Compose state that all live in State. A display sets a keymap
 * first and then reports modifier changes; until a keymap is set, KeyPressed returns an empty
 * Press. KeyPressed tries the key byte, the shortcut text, the Compose sequence and the plain text
 * in that order, and the first that applies ends the search. The Compose table and the US keymap
 * are each made on first need and kept.
 */
#include "toolkit/display/XkbKeyboard.h"

#include "toolkit/support/InterfaceDefs.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace {

// The key byte (B_LEFT_ARROW, B_TAB, B_FUNCTION_KEY...) of a keysym that names a control
// key, the keypad's included; 0 for every other keysym.
uint8 ControlByte(xkb_keysym_t sym) {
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
    case XKB_KEY_Tab:
    // Shift+Tab commonly arrives as ISO_Left_Tab; it gives the same byte, so Shift shows only in
    // the modifier bits.
    case XKB_KEY_ISO_Left_Tab:
    case XKB_KEY_KP_Tab:
        return B_TAB;
    case XKB_KEY_Escape:
        return B_ESCAPE;
    case XKB_KEY_Insert:
    case XKB_KEY_KP_Insert:
        return B_INSERT;
    default:
        // Relies on the keysyms F1 to F12 being consecutive. All twelve share one byte, so the
        // byte alone does not tell which was pressed.
        if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12)
            return B_FUNCTION_KEY;
        return 0;
    }
}

// The keysym's character as UTF-8; empty for a control character or none.
std::string TextOf(xkb_keysym_t sym) {
    // A keysym without a character converts to 0, which the test for control characters also
    // catches.
    const uint32 c = xkb_keysym_to_utf32(sym);
    if (c < 0x20 || c == 0x7f)
        return {};
    char buffer[8] = {};
    if (xkb_keysym_to_utf8(sym, buffer, sizeof buffer) <= 0)
        return {};
    return buffer;
}

// A key's Latin letter or digit, lower case; 0 for any other character (a blank or a
// punctuation mark is no letter a shortcut is named by).
char AsciiOf(xkb_keysym_t sym) {
    // Lowering first makes "A" and "a" both give 'a'; a letter such as é (0xe9) lies outside both
    // ranges and gives 0.
    const uint32 c = xkb_keysym_to_utf32(xkb_keysym_to_lower(sym));
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? char(c) : 0;
}

} // namespace

// Holds one reference to each xkbcommon object, dropped in the destructor. Any pointer may be
// null, as the unref calls accept null.
struct XkbKeyboard::State {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    // A US keymap, made the first time a key has no Latin character in any layout of
    // the keymap in use.
    xkb_keymap* latinKeymap = nullptr;
    bool latinTried = false;
    xkb_compose_table* composeTable = nullptr;
    xkb_compose_state* compose = nullptr;
    bool composeTried = false;
    std::string composeLocale;

    ~State() {
        xkb_compose_state_unref(compose);
        xkb_compose_table_unref(composeTable);
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        xkb_keymap_unref(latinKeymap);
        xkb_context_unref(context);
    }

    // xkbcommon answers -1 for a modifier the keymap lacks, so only a positive result counts as
    // held. Effective covers depressed, latched and locked.
    bool Active(const char* modifier) const {
        return state && xkb_state_mod_name_is_active(state, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
    }

    // Reads level 0, the unshifted one, so the answer does not depend on the modifiers held. A key
    // with no keysym or several there gives 0.
    static char LatinIn(xkb_keymap* map, xkb_keycode_t code, xkb_layout_index_t layout) {
        const xkb_keysym_t* syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(map, code, layout, 0, &syms);
        return n == 1 ? AsciiOf(syms[0]) : 0;
    }

    void LoadCompose() {
        // Set before the attempt, so that a locale without a table is not looked up again at each
        // press; `compose` then stays null and keys give their plain text.
        composeTried = true;
        const char* locale = composeLocale.empty() ? nullptr : composeLocale.c_str();
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            if (locale)
                break;
            // A variable set to an empty string is passed over like an unset one.
            if (const char* value = std::getenv(name); value && *value)
                locale = value;
        }
        if (!locale)
            locale = "C";
        composeTable =
            xkb_compose_table_new_from_locale(context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (composeTable)
            compose = xkb_compose_state_new(composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
    }
};

XkbKeyboard::XkbKeyboard() : fState(std::make_unique<State>()) {
    fState->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
}

XkbKeyboard::~XkbKeyboard() = default;

xkb_context* XkbKeyboard::Context() const {
    return fState->context;
}

// Takes over the caller's references even when it refuses the pair, so the caller must not unref
// either afterwards.
void XkbKeyboard::SetKeymap(xkb_keymap* keymap, xkb_state* state) {
    if (!keymap || !state) {
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        return;
    }
    xkb_state_unref(fState->state);
    xkb_keymap_unref(fState->keymap);
    fState->keymap = keymap;
    fState->state = state;
    // A sequence begun under the old keymap is dropped, not finished with keysyms of the new one.
    if (fState->compose)
        xkb_compose_state_reset(fState->compose);
}

bool XkbKeyboard::SetKeymapText(const std::string& keymapText) {
    if (!fState->context)
        return false;
    xkb_keymap* keymap =
        xkb_keymap_new_from_buffer(fState->context, keymapText.data(), keymapText.size(),
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    // The new state starts with no modifiers and the first layout, until the next UpdateModifiers.
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    SetKeymap(keymap, state);
    return true;
}

bool XkbKeyboard::HasKeymap() const {
    return fState->state != nullptr;
}

void XkbKeyboard::UpdateModifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 group) {
    // The single group goes in as the locked one; with base and latched at 0, group 1 makes layout
    // 1 effective.
    UpdateModifiers(depressed, latched, locked, 0, 0, group);
}

// The masks replace the previous ones rather than adding to them. Without a keymap they are
// dropped, so they have to be reported again once one is set.
void XkbKeyboard::UpdateModifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 baseGroup,
                                  uint32 latchedGroup, uint32 lockedGroup) {
    if (fState->state)
        xkb_state_update_mask(fState->state, depressed, latched, locked, baseGroup, latchedGroup,
                              lockedGroup);
}

uint32 XkbKeyboard::ModifierBits(bool shift, bool control, bool alt, bool capsLock) {
    uint32 out = 0;
    if (shift)
        out |= B_SHIFT_KEY;
    if (control)
        out |= B_COMMAND_KEY | B_CONTROL_KEY;
    if (alt)
        out |= B_OPTION_KEY;
    if (capsLock)
        out |= B_CAPS_LOCK;
    return out;
}

uint32 XkbKeyboard::Modifiers() const {
    const State& s = *fState;
    return ModifierBits(s.Active(XKB_MOD_NAME_SHIFT), s.Active(XKB_MOD_NAME_CTRL),
                        s.Active(XKB_MOD_NAME_ALT), s.Active(XKB_MOD_NAME_CAPS));
}

char XkbKeyboard::LatinCharacter(uint32 code) const {
    State& s = *fState;
    if (!s.state)
        return 0;
    // Invalid when the keymap gives this key no layout; the loop below then has nothing to go
    // through either.
    const xkb_layout_index_t current = xkb_state_key_get_layout(s.state, code);
    if (current != XKB_LAYOUT_INVALID)
        if (char c = State::LatinIn(s.keymap, code, current))
            return c;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(s.keymap, code);
    for (xkb_layout_index_t l = 0; l < layouts; l++)
        if (char c = State::LatinIn(s.keymap, code, l))
            return c;
    // Punctuation gets this far too: on a French layout alone, code 10 is "&" unshifted, which is
    // no Latin letter or digit, so the US keymap answers '1'.
    if (!s.latinTried) {
        s.latinTried = true;
        xkb_rule_names names{};
        names.layout = "us";
        s.latinKeymap = xkb_keymap_new_from_names(s.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    return s.latinKeymap ? State::LatinIn(s.latinKeymap, code, 0) : 0;
}

void XkbKeyboard::SetComposeLocale(const std::string& locale) {
    // Has no effect once LoadCompose has run; an empty locale leaves the choice to the
    // environment.
    fState->composeLocale = locale;
}

XkbKeyboard::Press XkbKeyboard::KeyPressed(uint32 code) {
    State& s = *fState;
    Press press;
    if (!s.state)
        return press;
    press.latin = LatinCharacter(code);
    press.repeats = xkb_keymap_key_repeats(s.keymap, code) != 0;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(s.state, code);
    // Returns before Compose is fed, so an arrow or Tab neither advances nor cancels a pending
    // sequence.
    if (const uint8 byte = ControlByte(sym)) {
        press.bytes = std::string(1, char(byte));
        return press;
    }
    // Shortcuts bypass Compose as well. AltGr normally acts as a level shift rather than as Alt,
    // so characters typed with it go on to the steps below.
    if (s.Active(XKB_MOD_NAME_CTRL) || s.Active(XKB_MOD_NAME_ALT)) {
        // A shortcut carries the key's character, not the control code xkb would make of
        // Ctrl with it; Shift's effect stays, as on every other key.
        press.bytes = TextOf(sym);
        return press;
    }
    if (!s.composeTried)
        s.LoadCompose();
    // Modifier keysyms are ignored by the feed, not accepted, so pressing Shift in the middle of a
    // sequence leaves it pending.
    if (s.compose && xkb_compose_state_feed(s.compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(s.compose)) {
        // The key that breaks a sequence is swallowed with it: bytes stay empty, as while
        // composing.
        case XKB_COMPOSE_CANCELLED:
            xkb_compose_state_reset(s.compose);
            [[fallthrough]];
        case XKB_COMPOSE_COMPOSING:
            press.repeats = false;
            return press;
        case XKB_COMPOSE_COMPOSED: {
            char text[64];
            // Read before the reset, which forgets the result. The returned length can exceed the
            // buffer when the text was cut short; bytes then stay empty. A dead acute followed by
            // e gives "é", so n is 2.
            const int n = xkb_compose_state_get_utf8(s.compose, text, sizeof text);
            xkb_compose_state_reset(s.compose);
            if (n > 0 && size_t(n) < sizeof text)
                press.bytes.assign(text, size_t(n));
            press.latin = 0;
            press.repeats = false;
            return press;
        }
        // No sequence is under way, so the key gives its plain text.
        case XKB_COMPOSE_NOTHING:
            break;
        }
    }
    // Asks by key code, not by `sym`, so a key that yields several keysyms still gives its whole
    // text. A modifier key gives none and leaves bytes empty.
    char text[64];
    const int n = xkb_state_key_get_utf8(s.state, code, text, sizeof text);
    // Control characters other than the key bytes above are no text.
    if (n > 0 && size_t(n) < sizeof text && !(n == 1 && (uint8(text[0]) < 0x20 || text[0] == 0x7f)))
        press.bytes.assign(text, size_t(n));
    return press;
}
